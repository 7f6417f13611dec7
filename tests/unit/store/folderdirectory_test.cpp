/*
 * Checks the table of mail folders: numbered slots with a name and a data file each, saved to
 * folders.dir. One test builds the exact bytes expected on disk and reads them back through a
 * second object; the other fills the slots and then cuts the file short.
 */
#include "store/folderdirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/support/recordingmessagebox.h"
#include "tests/support/tempdir.h"

namespace tarnel {
namespace {

using test::TTempDir;

TEST(FolderDirectory, SlotsFilesNamesAndTheFileLayout) {
    TTempDir dir;
    TFolderDirectory d(dir.Path());
    EXPECT_TRUE(d.Load());  // missing: empty
    EXPECT_EQ(d.FirstFree(), 0);
    EXPECT_EQ(d.AddFolder("Work"), 0);
    EXPECT_EQ(d.AddFolder("Home", 10), 10);
    EXPECT_EQ(d.AddFolder("Taken", 10), -1);
    EXPECT_EQ(d.FilePathOf(0), dir.File("folder00.dat"));
    EXPECT_EQ(d.FilePathOf(10), dir.File("folder10.dat"));
    EXPECT_FALSE(d.IsNameFree("Work"));
    EXPECT_TRUE(d.IsNameFree("work"));  // names are case-sensitive
    EXPECT_EQ(d.AddFolder("work"), 1);

    std::string expected = "\x10";
    for (int i = 0; i < TFolderDirectory::kSlots; ++i) {
        const char* n = i == 0 ? "Work" : i == 1 ? "work" : i == 10 ? "Home" : nullptr;
        // A used slot is a length byte, a zero byte and the name, so Work starts with 4 and 0; a
        // free slot is two zeros.
        expected += n ? std::string(1, char(std::strlen(n))) + '\0' + n : std::string(2, '\0');
    }
    EXPECT_EQ(dir.Read("folders.dir"), expected);

    dir.Write("folder10.dat", "letters");
    // The data file belongs to slot 10, not to the name, so deleting still finds it after the
    // rename.
    EXPECT_TRUE(d.Rename("Home", "House"));
    EXPECT_TRUE(d.Delete("House"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("folder10.dat")));
    EXPECT_FALSE(d.Delete("House"));

    TFolderDirectory again(dir.Path());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Names(), (std::vector<std::string>{"Work", "work"}));
    EXPECT_EQ(again.Count(), 2);
}

TEST(FolderDirectory, AFullDirectoryAndADamagedFile) {
    TTempDir dir;
    TFolderDirectory d(dir.Path());
    for (int i = 0; i < TFolderDirectory::kSlots; ++i)
        ASSERT_EQ(d.AddFolder("f" + std::to_string(i)), i);
    EXPECT_EQ(d.FirstFree(), -1);
    EXPECT_EQ(d.AddFolder("one more"), -1);

    std::string bytes = dir.Read("folders.dir");
    // The first byte and four slots of 2 + 2 bytes make 17, so 20 bytes end inside the fifth slot.
    // Load() reports failure but keeps folders read before the cut.
    dir.Write("folders.dir", bytes.substr(0, 20));  // cut inside the slots
    TFolderDirectory cut(dir.Path());
    EXPECT_FALSE(cut.Load());
    EXPECT_GT(cut.Count(), 0);
    EXPECT_EQ(dir.Read("folders.dir"), bytes.substr(0, 20));  // not written back
}

}  // namespace
}  // namespace tarnel
