// `tarnel dump` on the mail store's own files: letter files with holes and a cut-short append,
// the folder directory, a bundle and a backup.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "store/backupwriter.h"
#include "store/folderdirectory.h"
#include "store/letterfile.h"
#include "tests/support/mailfixture.h"
#include "tests/support/tempdir.h"

namespace tarnel {
namespace {

using test::TMailWorld;
using test::TTempDir;

// Runs the tool through the shell with stderr folded into stdout, so that error messages can be
// searched like any other output. The path stands in single quotes and must not contain one
// itself. The status is -1 when the pipe could not be opened or the child did not exit normally,
// which no expected status here matches.
std::pair<int, std::string> Dump(const std::string& path) {
    const char* tool = std::getenv("TARNEL_TOOL");
    std::string cmd = std::string(tool ? tool : "tarnel") + " dump '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    // The pipe is drained to its end before pclose; a child still writing to a pipe closed early
    // would be killed by SIGPIPE and yield -1 instead of its own status.
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = p ? pclose(p) : -1;
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

TEST(DumpMailStore, LetterFilesDirectoryBundleAndBackup) {
    TTempDir dir;
    TMailWorld world;
    TLetterFile f("Work", dir.File("folder07.dat"), world.refs, nullptr);
    f.ReadAll();
    f.Add(world.Letter(100, "Bob", "first", world.alpha));
    f.Add(world.Letter(200, "Bob", "second", world.alpha));
    f.Add(world.Letter(300, "Bob", "third", world.alpha));
    // Indexes count from 0, so this drops "second". The hole then lies between two live records,
    // which is why the dump can name a next record and still has to reach "third".
    f.Remove(1);

    auto [status, out] = Dump(dir.File("folder07.dat"));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("hole (deleted letter), next record at"), std::string::npos) << out;
    EXPECT_NE(out.find("\"third\""), std::string::npos) << out;
    EXPECT_NE(out.find("2 letters, 1 holes"), std::string::npos) << out;

    // Works on a copy because folder07.dat is needed whole further down. Cutting 3 bytes leaves
    // the last record incomplete, and that must be reported with status 0: an append that was cut
    // short is not counted as damage.
    std::filesystem::copy_file(dir.File("folder07.dat"), dir.File("bndl3.dat"));
    std::filesystem::resize_file(dir.File("bndl3.dat"),
                                 std::filesystem::file_size(dir.File("bndl3.dat")) - 3);
    std::tie(status, out) = Dump(dir.File("bndl3.dat"));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("interrupted append"), std::string::npos) << out;

    std::string bytes = dir.Read("folder07.dat");
    // A wrong byte near the front, unlike the short tail above, does count as damage and gives
    // status 1.
    bytes[4] = 0x11;
    dir.Write("inbox.dat", bytes);
    std::tie(status, out) = Dump(dir.File("inbox.dat"));
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("Corrupt Folder File"), std::string::npos) << out;

    TFolderDirectory d(dir.Path());
    // The slot number and the letter file's name belong together: slot 7 must be listed with
    // folder07.dat.
    d.AddFolder("Work", 7);
    std::tie(status, out) = Dump(dir.File("folders.dir"));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("slot 7 \"Work\""), std::string::npos) << out;
    EXPECT_NE(out.find("file folder07.dat"), std::string::npos) << out;

    f.ReadAll();
    TBackupWriter w(world.refs, nullptr);
    ASSERT_EQ(w.Write(dir.File("save.mmb"), {{"Work", &f}}, {}), TBackupWriter::Result::Written);
    std::tie(status, out) = Dump(dir.File("save.mmb"));
    EXPECT_EQ(status, 0) << out;
    // The count of 2 shows that the removed letter did not travel into the backup.
    for (const char* s :
         {"section \"FolderList\"", "section \"DateRange\"", "section \"ServiceList\"",
          "service \"Alpha\"", "section \"MailFolder\"", "\"first\"", "2 letters"})
        EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
}

TEST(DumpMailStore, RefusesWhatIsNoDataFileAndListsAnEmptyBoxAsNoLetters) {
    TTempDir dir;
    for (const char* name : {"inbox.dat", "outbox.dat"}) {
        // A box of zero bytes is valid and simply holds no letters, hence status 0.
        dir.Write(name, "");
        auto [status, out] = Dump(dir.File(name));
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("no letters"), std::string::npos) << out;
    }
    std::filesystem::create_directories(dir.File("folder01.dat"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // The tool has to look at the file type first, or this test would hang.
    ASSERT_EQ(::mkfifo(dir.File("bndl1.dat").c_str(), 0600), 0);
    dir.Write("folder02.dat", "");
    // 1 << 32 is 4294967296 bytes, one more than a 32-bit size can hold. The cast is needed
    // because shifting a plain int by 32 is undefined. Being sparse, the file takes almost no disk
    // space.
    std::filesystem::resize_file(dir.File("folder02.dat"), uintmax_t(1) << 32);  // sparse
    struct Case {
        const char* name;
        const char* says;
    };
    for (Case c :
         {Case{"folder01.dat", "not a regular file"}, Case{"bndl1.dat", "not a regular file"},
          Case{"folder02.dat", "larger than any data file can be"}}) {
        auto [status, out] = Dump(dir.File(c.name));
        EXPECT_EQ(status, 1) << c.name << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.name << "\n" << out;
    }
}

}  // namespace
}  // namespace tarnel
