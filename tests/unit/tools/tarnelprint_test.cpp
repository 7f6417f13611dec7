// `tarnel print BOX INDEX --pdf FILE`, run as a user runs it in a data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/folderdirectory.h"
#include "store/letterfile.h"
#include "support/mailfixture.h"
#include "support/tempdir.h"
#include "support/toolrun.h"

namespace tarnel {
namespace {

using test::RunShell;
using test::ToolRun;

// Builds a small data directory in this process, then runs the tool on it as a separate process,
// so that only what reached the disk counts.
class TarnelPrint : public ::testing::Test {
  protected:
    void SetUp() override {
        TLetterFile inbox("In Box", dir_.File("inbox.dat"), world_.refs, nullptr);
        inbox.ReadAll();
        // "Second" goes in before "First" on purpose. The test below expects index 2 to give
        // "Second", so an index that followed the order of adding would fail.
        inbox.Add(world_.Letter(2000, "Bob", "Second", world_.alpha));
        inbox.Add(world_.Letter(1000, "Carol", "First", world_.beta));
        TFolderDirectory folders(dir_.Path());
        int slot = folders.AddFolder("Old mail");
        // The file name is derived from the slot that AddFolder returned, which ties the folder's
        // name in the directory to this letter file.
        TLetterFile folder("Old mail", dir_.File(TFolderDirectory::FileNameOf(slot)), world_.refs,
                           nullptr);
        folder.ReadAll();
        folder.Add(world_.Letter(3000, "Bob", "Kept", world_.alpha));
    }

    // Changes into the data directory first, so box names and relative PDF paths resolve there. A
    // TARNEL_TOOL holding a path must therefore be absolute.
    ToolRun Tarnel(const std::string& args) {
        const char* tool = std::getenv("TARNEL_TOOL");
        return RunShell("cd '" + dir_.Path() + "' && " +
                        std::string(tool ? tool : TARNEL_BINARY_DIR "/tarnel") + " " + args);
    }
    // The final dash makes pdftotext write to stdout. The test needs pdftotext and pdfinfo on the
    // PATH.
    std::string Text(const std::string& pdf) {
        return RunShell("pdftotext -layout '" + dir_.File(pdf) + "' -").out;
    }

    test::TTempDir dir_;
    test::TMailWorld world_;
};

TEST_F(TarnelPrint, PrintsTheLetterTheBoxListsAtIndex) {
    std::string before = dir_.Read("inbox.dat");
    ToolRun r = Tarnel("print inbox 2 --pdf second.pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    // Success is silent; any warning would fail here.
    EXPECT_EQ(r.out, "");
    std::string text = Text("second.pdf");
    EXPECT_NE(text.find("Subject: Second"), std::string::npos) << text;
    EXPECT_NE(text.find("Text of Second"), std::string::npos) << text;
    EXPECT_EQ(dir_.Read("inbox.dat"), before) << "printing changed the box file";

    r = Tarnel("print 'Old mail' 1 --paper letter --pdf kept.pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(Text("kept.pdf").find("Subject: Kept"), std::string::npos);
    // US Letter in points: 8.5 x 72 = 612 and 11 x 72 = 792.
    EXPECT_NE(RunShell("pdfinfo '" + dir_.File("kept.pdf") + "'").out.find("612 x 792"),
              std::string::npos);
}

TEST_F(TarnelPrint, FailuresSayWhatAndWriteNothing) {
    struct Case {
        const char* args;
        // 1 means the request was understood but could not be met, 2 that the command line itself
        // is wrong. Index 3 of 2 letters is therefore 1, whereas index 0 is 2, because indexes
        // start at 1. The Out Box case fails because SetUp creates no outbox.dat.
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"print inbox 3 --pdf x.pdf", 1, "holds 2 letter(s), no letter 3"},
        {"print Nowhere 1 --pdf x.pdf", 1, "no box or folder named 'Nowhere'"},
        {"print outbox 1 --pdf x.pdf", 1, "cannot read"},
        {"print inbox 1 --pdf missing/x.pdf", 1, "cannot write missing/x.pdf"},
        {"print inbox 0 --pdf x.pdf", 2, "usage:"},
        {"print inbox 1", 2, "usage:"},
        {"print inbox 1 --pdf x.pdf --paper A3", 2, "unknown paper 'A3'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = Tarnel(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // All rows share one directory, so a stray x.pdf from one row would fail the later rows
        // too.
        EXPECT_FALSE(std::filesystem::exists(dir_.File("x.pdf")));
    }
}

}  // namespace
}  // namespace tarnel
