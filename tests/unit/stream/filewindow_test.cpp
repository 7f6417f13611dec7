#include "stream/filewindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace tarnel {
namespace {

using test::TTempDir;

// The text of the record of length n: no two neighbours alike, and every byte checked.
std::string Text(size_t n) {
    std::string t;
    for (size_t i = 0; i < n; ++i)
        t += char('a' + (i * 7 + n) % 26);
    return t;
}

// Records of long strings of the given lengths, one after another.
std::string Records(const std::vector<size_t>& lengths) {
    TBinOut os;
    for (size_t n : lengths)
        os.WriteLongString(Text(n));
    return std::string(os.Bytes().begin(), os.Bytes().end());
}

// Walks the file record by record; the lengths of the records read whole and right, and where
// the walk stopped.
std::vector<size_t> Walk(TFileWindow& w, size_t* stop = nullptr) {
    std::vector<size_t> got;
    size_t pos = 0;
    while (pos < w.Size()) {
        std::optional<std::string> s;
        size_t end = 0;
        if (!w.Parse(
                pos, w.Size(), [&](TBinIn& in) { s = in.ReadLongString(); }, &end))
            break;
        got.push_back(s && *s == Text(s->size()) ? s->size() : 0);
        pos = end;
    }
    if (stop) *stop = pos;
    return got;
}

TEST(FileWindowTest, RecordsAcrossAndLargerThanTheWindowAreReadWhole) {
    // A 64-byte window: records straddle its end, and some are many windows long.
    const std::vector<size_t> lengths = {10, 50, 3, 200, 1, 61, 62, 63, 64, 1000, 5, 130};
    TTempDir dir;
    dir.Write("f", Records(lengths));
    TFileWindow window(64);
    ASSERT_TRUE(window.Open(dir.File("f")));
    EXPECT_EQ(Walk(window), lengths);

    // The same bytes held by the caller read alike.
    const std::string bytes = Records(lengths);
    TFileWindow held(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(Walk(held), lengths);

    // Reading out of order (as loading one letter does) finds each record.
    TFileWindow again(64);
    ASSERT_TRUE(again.Open(dir.File("f")));
    std::optional<std::string> s;
    EXPECT_TRUE(again.Parse(bytes.size() - 132, bytes.size(),
                            [&](TBinIn& in) { s = in.ReadLongString(); }));
    EXPECT_EQ(*s, Text(130));
    EXPECT_TRUE(again.Parse(0, bytes.size(), [&](TBinIn& in) { s = in.ReadLongString(); }));
    EXPECT_EQ(*s, Text(10));
}

TEST(FileWindowTest, ARecordCutByItsLimitOrByTheFileEndFails) {
    TTempDir dir;
    std::string bytes = Records({10, 300});
    dir.Write("cut", bytes.substr(0, bytes.size() - 1));
    TFileWindow window(64);
    ASSERT_TRUE(window.Open(dir.File("cut")));
    size_t stop = 0;
    EXPECT_EQ(Walk(window, &stop), std::vector<size_t>{10});
    EXPECT_EQ(stop, 12u);

    dir.Write("whole", bytes);
    ASSERT_TRUE(window.Open(dir.File("whole")));
    auto read = [](TBinIn& in) { in.ReadLongString(); };
    EXPECT_FALSE(window.Parse(12, bytes.size() - 1, read));  // the limit ends inside it
    EXPECT_TRUE(window.Parse(12, bytes.size(), read));

    EXPECT_FALSE(window.Open(dir.File("missing")));
    EXPECT_NE(window.OpenError(), 0);
    EXPECT_FALSE(window.Open(dir.Path()));  // a directory
}

}  // namespace
}  // namespace tarnel
