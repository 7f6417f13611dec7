// The string table: texts whose exact bytes matter (escapes, quotes, format directives, option
// names), and the file-error box that builds its text from two entries.
#include <gtest/gtest.h>

#include <string>

#include "platform/messagebox.h"
#include "platform/strings.h"
#include "tests/support/recordingmessagebox.h"

namespace tarnel {
namespace {

// Compares entries by id, byte for byte, so an edit to a text in the table needs the same edit
// here. The directives and the \r\n in entry 40 matter beyond display, because the file-error box
// fills that text in.
TEST(StringTable, TextsAreExact) {
    struct Case {
        int id;
        const char* text;
    };
    const Case cases[] = {
        {40, "Cannot write to file '%s':\r\n%s"},
        {80, "File already exisits."},
        {89, "Corrupt Desktop File (_tarnelmail.dsk)"},
        {139, "Script Error:"},
        {146, "Error on line %d: expecting \"Goto\""},
        {2137, "Control"},
        {4096, "%s: unknown command line option."},
        {4101, "-profile"},
        {4173, "12 hours"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadString(c.id), c.text) << "string " << c.id;
    // An id that yields no text gives an empty string, which callers can test for.
    EXPECT_TRUE(LoadString(42).empty());
}

// The frame comes from entry 40: its first %s takes the file name and its second the reason chosen
// by the code. Code 2 gives "File not found.", while 6 and 45 both fall back to the internal
// error.
TEST(StringTable, FileErrorBoxCombinesReasonAndName) {
    struct Case {
        int code;
        const char* reason;
    };
    const Case cases[] = {
        {2, "File not found."},
        {6, "Internal Program Error."},
        {45, "Internal Program Error."},  // the id holds another message; codes 36..79 are internal
        {82, "Cannot create directory."},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each row, so that exactly one box is expected every time.
        test::TRecordingMessageBox box;
        ShowFileError(box, c.code, "folder01.dat");
        // Must stop the test on failure, since shown[0] is read next.
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text,
                  std::string("Cannot write to file 'folder01.dat':\r\n") + c.reason)
            << "code " << c.code;
        EXPECT_EQ(box.shown[0].caption, "Error:");
    }
}

}  // namespace
}  // namespace tarnel

namespace tarnel {
namespace {

// An inserted argument is plain text: the "%s" inside "a%sb" stays, and 7 still goes to the %d
// after it. A directive with no argument left is copied as it stands, so "%s and %d" with only "x"
// gives "x and %d". Width and the l modifier are honoured, 42 under %04d becoming "0042".
TEST(FormatString, FillsDirectivesInOrderAndNeverRescansArguments) {
    struct Case {
        const char* name;
        std::string format;
        std::string expected;
        // Filled in by the call to FormatString inside the table itself, so the loop below only
        // compares.
        std::string got;
    };
    const Case cases[] = {
        {"two-args-text-then-number", "file %s, letter %d", "file a%sb, letter 7",
         FormatString("file %s, letter %d", {"a%sb", 7})},
        {"missing-argument-left-as-is", "%s and %d", "x and %d", FormatString("%s and %d", {"x"})},
        {"percent-escape", "100%% of %s", "100% of it", FormatString("100%% of %s", {"it"})},
        {"width-and-long", "%04d/%ld", "0042/-3", FormatString("%04d/%ld", {42, -3L})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

}  // namespace
}  // namespace tarnel
