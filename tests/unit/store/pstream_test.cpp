/*
 * Checks that an absent long string, written as the word 0, and an empty one, written as 0xFFFF,
 * are still told apart when read back.
 */
#include "store/pstream.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

TEST(BinStream, LongStringNullAndEmptyStayApart) {
    TBinOut out;
    out.WriteLongString(std::nullopt);
    out.WriteLongString(std::string());
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
    TBinIn in(out.TakeBytes());
    EXPECT_FALSE(in.ReadLongString().has_value());
    auto e = in.ReadLongString();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->empty());
    EXPECT_TRUE(in.Good());
}

}  // namespace
}  // namespace tarnel
