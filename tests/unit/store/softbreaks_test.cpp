// Soft line breaks: where a committed editor text wraps, and their removal when it reopens.
#include <gtest/gtest.h>

#include "store/softbreaks.h"

namespace tarnel {
namespace {

struct WrapCase {
    const char* name;
    const char* text;
    int column;
    const char* wrapped;
};

class AddSoftBreaksTest : public ::testing::TestWithParam<WrapCase> {};

// The round trip holds because the texts contain no soft break of their own; one already there
// would be removed as well.
TEST_P(AddSoftBreaksTest, BreaksWhereTheLineWraps) {
    const WrapCase& c = GetParam();
    EXPECT_EQ(AddSoftBreaks(c.text, c.column), c.wrapped);
    // Taking the breaks out again gives the text back.
    EXPECT_EQ(RemoveSoftBreaks(AddSoftBreaks(c.text, c.column)), c.text);
}

// A soft break is CR CR LF, a hard line end CR LF. At column 12, "the quick " takes 10 and "brown"
// would reach 15, so the break goes in after the space. The tab case runs to column 8, where "bcd"
// would reach 11 and pass 10, so the break follows the tab.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddSoftBreaksTest,
    ::testing::Values(
        WrapCase{"short-line-untouched", "hello\r\nworld", 20, "hello\r\nworld"},
        WrapCase{"break-after-last-space-that-fits", "the quick brown fox jumps", 12,
                 "the quick \r\r\nbrown fox \r\r\njumps"},
        WrapCase{"space-at-the-column-hangs", "abcd efgh", 4, "abcd \r\r\nefgh"},
        WrapCase{"long-word-cut-at-the-column", "abcdefghij", 4, "abcd\r\r\nefgh\r\r\nij"},
        WrapCase{"hard-line-ends-kept", "aaaa bbbb\r\ncc", 5, "aaaa \r\r\nbbbb\r\ncc"},
        WrapCase{"utf8-counts-characters", "\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9", 4,
                 "\xc3\xa9\xc3\xa9\xc3\xa9 \r\r\n\xc3\xa9\xc3\xa9"},
        WrapCase{"trailing-spaces-never-break", "ab      ", 3, "ab      "},
        WrapCase{"tab-runs-to-the-next-stop", "a\tbcd efg", 10, "a\t\r\r\nbcd efg"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == '-') ch = '_';
        return n;
    });

// The whole sequence goes, its line feed included, so "a" and "b" join up; the plain CR LF before
// "c" stays.
TEST(RemoveSoftBreaks, CrCrLfAnd8dCrLfGoLoneBytesStay) {
    EXPECT_EQ(RemoveSoftBreaks("a\r\r\nb\r\nc"), "ab\r\nc");
    EXPECT_EQ(RemoveSoftBreaks("a\x8d\r\nb"), "ab");
    // 0x8D inside a UTF-8 character ("\xc3\x8d" is an I with acute accent) is text.
    EXPECT_EQ(RemoveSoftBreaks("\xc3\x8d!"), "\xc3\x8d!");
}

// Absent text and a single blank both open as an empty editor.
TEST(EditorText, CleansWhatTheEditorShows) {
    EXPECT_EQ(EditorText(std::nullopt), "");
    EXPECT_EQ(EditorText(std::string(" ")), "");
    EXPECT_EQ(EditorText(std::string("x\r\r\ny")), "xy");
}

// The line end is added when neither of the last two characters is a CR or LF; "ab\r" and "a\nb"
// therefore come back unchanged.
TEST(CommittedText, EndsInALineEnd) {
    EXPECT_EQ(CommittedText(""), "\r\n");
    EXPECT_EQ(CommittedText("a"), "a\r\n");
    EXPECT_EQ(CommittedText("ab"), "ab\r\n");
    EXPECT_EQ(CommittedText("ab\r\n"), "ab\r\n");
    EXPECT_EQ(CommittedText("ab\r"), "ab\r");
    EXPECT_EQ(CommittedText("a\nb"), "a\nb");
}

}  // namespace
}  // namespace tarnel
