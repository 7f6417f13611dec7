// Letters printed to PDF by the core's PDF device and read back with pdftotext, as a person
// would read the page; the print file and the PDF's own temporary file leave nothing behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "store/letter.h"
#include "store/pdfpagesink.h"
#include "store/printfile.h"
#include "store/printpages.h"
#include "support/tempdir.h"

namespace tarnel {
namespace {

// The text of a PDF laid out on a grid of `advance` points a character (the font is monospaced).
std::string PdfToText(const std::string& pdf, double advance) {
    std::string out;
    // The trailing `-` sends the text to standard output, and 2>&1 adds the tool's error messages
    // to it, so they come back in the same string.
    std::string cmd =
        "pdftotext -layout -fixed " + std::to_string(advance) + " -enc UTF-8 '" + pdf + "' - 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    // The buffer has no terminator, so each piece is appended with the count fread returned. Zero
    // ends the loop, at the end of the output or on an error.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// pdftotext closes each page with a form feed, so a page counts only once its feed is seen:
// "a\fb\f" gives two pages. Whatever follows the last feed is dropped, and an error message
// without a feed gives no page at all.
std::vector<std::string> PagesOf(const std::string& text) {
    std::vector<std::string> pages;
    std::string cur;
    for (char c : text) {
        if (c == '\f') {
            pages.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return pages;
}

// The lines of a page without the left margin and the blanks at their ends (pdftotext leaves
// out the empty lines at the end of a page).
std::vector<std::string> LinesOf(const std::string& page) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    // The largest value stands for "no text seen yet"; the first line with text replaces it
    // through min.
    size_t margin = std::string::npos;
    for (std::string l; std::getline(in, l);) {
        // On a line of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
        // line is erased and doesn't count for the margin.
        l.erase(l.find_last_not_of(' ') + 1);
        if (!l.empty()) margin = std::min(margin, l.find_first_not_of(' '));
        lines.push_back(l);
    }
    // Each line loses the same number of blanks, so indents survive: with a margin of 3, "   ab"
    // and "     c" become "ab" and "  c". An empty line has nothing to lose.
    for (std::string& l : lines)
        l.erase(0, std::min(margin, l.size()));
    return lines;
}

// `pages` is filled only when the outcome is Printed, and perPage stays 0 if the print file could
// not be written.
struct Printed {
    PrintOutcome outcome;
    std::vector<std::string> pages;
    int perPage = 0;
};

// Two directories keep the traces apart: TMPDIR points to tmp_ during a test, while the finished
// PDF goes to out_. Anything found in tmp_ afterwards is a leftover.
class PdfPrint : public ::testing::Test {
  protected:
    void SetUp() override {
        // The value is copied into a string because the pointer from getenv may not outlive the
        // setenv below. An unset and an empty TMPDIR both become an empty old_, and TearDown
        // unsets the variable for either.
        old_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", tmp_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (old_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", old_.c_str(), 1);
    }

    Printed Print(const std::string& text, IPrintAbort* abort = nullptr) {
        TLetter letter;
        letter.SetStatus(LetterStatus::Received);
        letter.SetEntry(TAddress::kSender, std::string("bob@alpha"), std::string("Bob"), nullptr,
                        nullptr);
        letter.SetSubject("Printing");
        letter.SetDate(1700000000);
        letter.SetText(text);
        std::unique_ptr<TPrintFile> file = TPrintFile::Write(letter);
        EXPECT_TRUE(file);
        if (!file) return {PrintOutcome::Failed, {}};
        TPdfPageSink sink(out_.File("letter.pdf"));
        EXPECT_EQ(sink.Open(), 0);
        Printed p;
        p.perPage = LinesPerPage(sink.Metrics());
        p.outcome = PrintPages(file->Stream(), sink, abort).outcome;
        // Other outcomes are not read back: after a cancel, letter.pdf may be an older file. The
        // sink is still alive here, so the PDF must be complete once PrintPages returns. The grid
        // step is 0.6 of the font size, the width of one character: 6 points for a 10-point font.
        if (p.outcome == PrintOutcome::Printed)
            p.pages = PagesOf(PdfToText(out_.File("letter.pdf"), sink.FontPoints() * 0.6));
        return p;
    }

    // Useful only after Print has returned, when its print file and sink, both locals, have been
    // destroyed.
    bool TempEmpty() const { return std::filesystem::is_empty(tmp_.Path()); }

    test::TTempDir tmp_, out_;
    std::string old_;
};

const std::vector<std::string> kHeader = {"From: Bob (bob@alpha)", "Via:", "Subject: Printing"};

TEST_F(PdfPrint, EmptyLetterIsItsHeaderOnOnePage) {
    Printed p = Print("");
    ASSERT_EQ(p.outcome, PrintOutcome::Printed);
    ASSERT_EQ(p.pages.size(), 1u);
    std::vector<std::string> lines = LinesOf(p.pages[0]);
    // The first line is one line height below the top edge: pdftotext keeps it as the first.
    ASSERT_GE(lines.size(), 4u);
    // Only the start of the date is compared: 1700000000 is late on 14 November in UTC and already
    // the 15th further east, and "11/1" fits both.
    EXPECT_EQ(lines[0].rfind("Date: 11/1", 0), 0u) << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4), kHeader);
    EXPECT_TRUE(TempEmpty()) << "the print file was left behind";
}

TEST_F(PdfPrint, TabsLineUpAtEveryColumn) {
    std::string text;
    // The tab must move to column 8 from each starting column: for col 3, "123" is followed by
    // five blanks and the X. For col 0 the eight blanks survive LinesOf because the header lines
    // set the margin.
    for (int col = 0; col < 8; ++col)
        text += std::string("1234567").substr(0, col) + "\tX\r\n";
    Printed p = Print(text);
    ASSERT_EQ(p.pages.size(), 1u);
    std::vector<std::string> lines = LinesOf(p.pages[0]);
    // Five header lines, the last of them empty, and eight lines of text; the text therefore
    // starts at index 5.
    ASSERT_GE(lines.size(), 13u);
    for (int col = 0; col < 8; ++col)
        EXPECT_EQ(lines[5 + col],
                  std::string("1234567").substr(0, col) + std::string(8 - col, ' ') + "X");
}

TEST_F(PdfPrint, LongLinesBreakAfter126Characters) {
    std::string line;
    for (int i = 0; i < 200; ++i)
        line += char('a' + i % 26);
    // The line of exactly 126 characters must stay whole, without an empty line after it. The one
    // of 200 splits into 126 and 74, which makes three lines from index 5 on.
    Printed p = Print(line.substr(0, 126) + "\r\n" + line + "\r\n");
    ASSERT_EQ(p.pages.size(), 1u);
    std::vector<std::string> lines = LinesOf(p.pages[0]);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[5], line.substr(0, 126));
    EXPECT_EQ(lines[6], line.substr(0, 126));
    EXPECT_EQ(lines[7], line.substr(126));
}

TEST_F(PdfPrint, PageCounts) {
    struct Case {
        const char* name;
        std::string text;
        int pages;
    };
    // A page holds p.perPage lines; the header block is five lines and the text gets one more
    // line end.
    const int per = Print("").perPage;
    ASSERT_GT(per, 40);
    std::string full(per - 6, 'x');
    std::string exact;
    // With the five header lines and the extra line end this makes 5 + (per - 6) + 1 = per lines,
    // exactly a page. Dropping the first three characters, one "x" line, leaves per - 1.
    for (int i = 0; i < per - 6; ++i)
        exact += "x\r\n";
    std::string big;
    // Each line is 58 characters and CR LF, 60 in all, so the loop stops at exactly 60000 after
    // 1000 lines. The letter changes from line to line.
    while (big.size() < 60000)
        big += std::string(58, char('a' + big.size() / 60 % 26)) + "\r\n";
    big.resize(60000);
    // 5 + 1000 + 1 = 1006 lines. The case below rounds up to whole pages: with 60 lines a page,
    // (1006 + 59) / 60 gives 17.
    const int bigLines = 5 + 60000 / 60 + 1;
    const Case cases[] = {
        {"form-feeds-start-pages", "one\r\n\ftwo\r\n\fthree\r\n", 3},
        {"text-filling-the-page-exactly-is-followed-by-an-empty-page", exact, 2},
        {"one-line-less-than-a-page-is-one-page", exact.substr(3), 1},
        {"letter-of-60000-characters", big, (bigLines + per - 1) / per},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Printed p = Print(c.text);
        EXPECT_EQ(p.outcome, PrintOutcome::Printed);
        EXPECT_EQ(int(p.pages.size()), c.pages);
    }
}

TEST_F(PdfPrint, Cp1252AndUtf8ReadBackAsTheirCharacters) {
    // The lone bytes E9 and 80 are not valid UTF-8, so the text is taken as Windows-1252; they
    // read back as the UTF-8 forms of é and the euro sign.
    Printed p = Print("caf\xe9 \x80 5\r\n");
    ASSERT_EQ(p.pages.size(), 1u);
    EXPECT_NE(p.pages[0].find("caf\xc3\xa9 \xe2\x82\xac 5"), std::string::npos) << p.pages[0];
    p = Print("na\xc3\xafve \xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac \xd0\x96\r\n");
    ASSERT_EQ(p.pages.size(), 1u);
    // Outside Windows-1252 (the Cyrillic letter) the standard font has no glyph: "?".
    EXPECT_NE(p.pages[0].find("na\xc3\xafve \xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac ?"),
              std::string::npos)
        << p.pages[0];
}

TEST_F(PdfPrint, CancelWritesNoFileAndKeepsAnOlderOne) {
    // Stops the printing the first time it is asked.
    struct TCancelFirst final : IPrintAbort {
        bool Continue() override { return false; }
    } cancel;
    out_.Write("letter.pdf", "older");
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += "line\r\n";
    Printed p = Print(text, &cancel);
    EXPECT_EQ(p.outcome, PrintOutcome::Cancelled);
    EXPECT_EQ(out_.Read("letter.pdf"), "older");
    // The older PDF is the only entry, so no half-written file was left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out_.Path()), {}), 1);
    EXPECT_TRUE(TempEmpty()) << "the print file was left behind";
}

TEST_F(PdfPrint, UnwritableTargetFailsAtOpen) {
    TPdfPageSink sink(out_.File("missing/letter.pdf"));
    // The directory "missing" does not exist, and Open reports that as an errno value. Ending the
    // document after a failed Open must fail too, not claim a finished PDF.
    EXPECT_EQ(sink.Open(), ENOENT);
    EXPECT_FALSE(sink.EndDocument());
}

}  // namespace
}  // namespace tarnel
