// The pages of a print job as the sink sees them: line breaks, tabs, form feeds, page ends, and
// where a cancel or a failing device stops.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "store/printpages.h"

namespace tarnel {
namespace {

using Pages = std::vector<std::vector<std::string>>;

// Ten line heights to a page: nine lines a page.
struct TRecordingSink final : IPageSink {
    // Starts with one open page, so DrawLine has a back() to add to and a job without text shows
    // as {{}}.
    Pages pages{{}};
    int failPageEnd = -1;  // this page end fails (0 = the first)
    bool ended = false, aborted = false;
    int badY = 0;

    TPageMetrics Metrics() const override { return {1000, 100}; }
    void DrawLine(int y, std::string_view text) override {
        // A line belongs one line height below those already on its page: y is 100 for the first,
        // 300 for the third, and 100 again after a page end.
        if (y != 100 * int(pages.back().size() + 1)) ++badY;
        pages.back().emplace_back(text);
    }
    bool EndPage() override {
        // The index of the page being ended is compared, so the default -1 never matches. A failed
        // end opens no new page; a good one does, which is why a filled last page is followed by
        // an empty one.
        if (int(pages.size()) - 1 == failPageEnd) return false;
        pages.emplace_back();
        return true;
    }
    bool EndDocument() override { return ended = true; }
    void AbortDocument() override { aborted = true; }
};

// Agrees one time less than the number given: with 2, the first Continue leaves 1 and returns
// true, the second leaves 0 and returns false.
struct TCancelAt final : IPrintAbort {
    int left;
    explicit TCancelAt(int pages) : left(pages) {}
    bool Continue() override { return --left > 0; }
};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    while (n-- > 0)
        out += s;
    return out;
}

std::string Lines(int n, const std::string& prefix = "l") {
    std::string out;
    for (int i = 1; i <= n; ++i)
        out += prefix + std::to_string(i) + "\r\n";
    return out;
}

struct LayoutCase {
    const char* name;
    std::string text;
    Pages pages;
};

class PrintLayout : public ::testing::TestWithParam<LayoutCase> {};

// Without a cancel object the job must run through to EndDocument. The last page gets no EndPage
// of its own, which would show as an extra empty page.
TEST_P(PrintLayout, LaysOutPages) {
    const LayoutCase& c = GetParam();
    std::istringstream in(c.text);
    TRecordingSink sink;
    TPrintReport r = PrintPages(in, sink, nullptr);
    EXPECT_EQ(r.outcome, PrintOutcome::Printed);
    EXPECT_TRUE(sink.ended);
    EXPECT_FALSE(sink.aborted);
    EXPECT_EQ(sink.badY, 0) << "a line not one line height below the one before";
    EXPECT_EQ(sink.pages, c.pages);
}

// 12 * 10 + 6 = 126 characters, the longest piece that is not split; k200 therefore leaves a
// second piece of 74.
const std::string k126 = Repeat("0123456789", 12) + "abcdef";
const std::string k200 = Repeat("abcdefghij", 20);

// Splitting counts characters before tabs are expanded: 17 tabs are one piece, grow to 17 * 8 =
// 136 blanks and are then cut to 127. A tab fills up to the next multiple of 8, so after "ab" it
// gives 6 blanks and after eight characters 8. The control character text is written as separate
// literals because a hex escape would take the b or c behind it as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintLayout,
    ::testing::Values(
        LayoutCase{"empty-text-is-one-empty-page", "", {{}}},
        LayoutCase{
            "line-of-200-is-126-then-74", k200 + "\r\n", {{k200.substr(0, 126), k200.substr(126)}}},
        LayoutCase{"line-of-exactly-126-stays-one-line", k126 + "\r\nx\r\n", {{k126, "x"}}},
        LayoutCase{
            "line-of-252-is-two-lines-and-no-empty-third", k126 + k126 + "\r\n", {{k126, k126}}},
        LayoutCase{"tab-in-column-3-moves-to-column-9", "ab\tc\r\n", {{"ab      c"}}},
        LayoutCase{"tab-at-a-stop-moves-a-whole-stop",
                   "\tA\r\n12345678\tB\r\n1234567\tC\r\n",
                   {{"        A", "12345678        B", "1234567 C"}}},
        LayoutCase{
            "expanded-tabs-are-cut-at-127", Repeat("\t", 17) + "\r\n", {{std::string(127, ' ')}}},
        LayoutCase{
            "tabs-count-from-the-start-of-each-piece", k126 + "\tx\r\n", {{k126, "        x"}}},
        LayoutCase{"cr-lf-cr-and-lf-each-end-a-line", "a\r\nb\rc\nd", {{"a", "b", "c", "d"}}},
        LayoutCase{"empty-lines-are-lines", "a\r\n\r\n\r\nb\r\n", {{"a", "", "", "b"}}},
        LayoutCase{"nine-lines-fill-a-page-and-an-empty-page-follows",
                   Lines(9),
                   {{"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", "l9"}, {}}},
        LayoutCase{"tenth-line-starts-page-two",
                   Lines(10),
                   {{"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", "l9"}, {"l10"}}},
        LayoutCase{"form-feed-starts-a-new-page", "a\r\n\fb\r\n", {{"a"}, {"b"}}},
        LayoutCase{"text-before-a-form-feed-ends-its-page", "a\fb\r\n", {{"a"}, {"b"}}},
        LayoutCase{"line-end-after-a-form-feed-belongs-to-it", "a\r\n\f\r\nb\r\n", {{"a"}, {"b"}}},
        LayoutCase{"form-feed-on-an-empty-page-adds-no-page", "\f\fa\r\n", {{"a"}}},
        LayoutCase{"form-feed-at-the-end-leaves-an-empty-last-page", "a\r\n\f", {{"a"}, {}}},
        LayoutCase{"control-characters-print-as-blanks",
                   "a\x01"
                   "b\x1b"
                   "c\r\n",
                   {{"a b c"}}},
        LayoutCase{"utf8-counts-characters-not-bytes",
                   Repeat("\xc3\xa9", 130) + "\r\n",
                   {{Repeat("\xc3\xa9", 126), Repeat("\xc3\xa9", 4)}}},
        LayoutCase{"cp1252-is-shown-as-its-characters",
                   "caf\xe9 \x80 \x93q\x94\r\n",
                   {{"caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d"}}}),
    [](const auto& info) {
        // GoogleTest refuses dashes in the name of a parameterized case.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == '-') ch = '_';
        return n;
    });

// Nine lines a page put l18 at the foot of page two. That page's EndPage opens a third page before
// the second Continue refuses, hence three pages with the last one empty.
TEST(PrintPages, CancelStopsAtTheEndOfThePageAndDropsTheDocument) {
    std::istringstream in(Lines(100));
    TRecordingSink sink;
    TCancelAt cancel(2);
    TPrintReport r = PrintPages(in, sink, &cancel);
    EXPECT_EQ(r.outcome, PrintOutcome::Cancelled);
    EXPECT_EQ(r.pagesEnded, 2);
    EXPECT_TRUE(sink.aborted);
    EXPECT_FALSE(sink.ended);
    ASSERT_EQ(sink.pages.size(), 3u);
    EXPECT_EQ(sink.pages[1].back(), "l18");
    EXPECT_TRUE(sink.pages[2].empty());
}

TEST(PrintPages, FailingPageEndStopsAndDropsTheDocument) {
    std::istringstream in(Lines(30));
    TRecordingSink sink;
    // Index 1 is the second page end, which 30 lines reach. The failed end is not counted, so
    // pagesEnded stays at 1.
    sink.failPageEnd = 1;
    TPrintReport r = PrintPages(in, sink, nullptr);
    EXPECT_EQ(r.outcome, PrintOutcome::Failed);
    EXPECT_EQ(r.pagesEnded, 1);
    EXPECT_TRUE(sink.aborted);
    EXPECT_FALSE(sink.ended);
}

// The rule that gives nine lines for ten line heights leaves none for a height of 150, yet one
// line a page must still be drawn for the job to get on.
TEST(PrintPages, PageTooSmallForALineStillPrintsOneLineAPage) {
    struct TTiny final : IPageSink {
        int pages = 1;
        TPageMetrics Metrics() const override { return {150, 100}; }
        void DrawLine(int y, std::string_view) override { EXPECT_EQ(y, 100); }
        bool EndPage() override { return ++pages > 0; }
        bool EndDocument() override { return true; }
        void AbortDocument() override {}
    } sink;
    std::istringstream in("a\r\nb\r\n");
    EXPECT_EQ(PrintPages(in, sink, nullptr).outcome, PrintOutcome::Printed);
    // The count starts at 1 and each of the two lines ends its page: 1 + 2 = 3.
    EXPECT_EQ(sink.pages, 3);
}

}  // namespace
}  // namespace tarnel
