/*
 * Checks the stored form of a window placement and the refusal of bad records, then the helpers
 * that strip spaces and find strings. A placement is written to a byte stream, compared with fixed
 * bytes and read back, so a layout change shows even if writer and reader still agree.
 */
#include "app/windowplacement.h"

#include <gtest/gtest.h>

#include "app/textroutines.h"

namespace tarnel {
namespace {

TEST(WindowPlacement, RecordBytesAsLaidOut) {
    TWindowPlacement p;
    p.showCmd = TWindowPlacement::kShowMinimized;
    p.minX = 3;
    p.minY = 400;
    p.left = 10;
    p.top = 20;
    p.right = 310;
    p.bottom = 220;
    TBinOut os;
    WritePlacementRecord(os, p);
    // Numbers are 16-bit, low byte first: 400 is 0x0190, stored as 0x90, 0x01. The length 22
    // counts everything after the version byte, itself included.
    const std::vector<uint8_t> expected = {
        0x10,                             // version
        22,   0,    0,    0,    2,    0,  // length, flags, show command
        3,    0,    0x90, 0x01,           // minimised position
        0xFF, 0xFF, 0xFF, 0xFF,           // maximised position
        10,   0,    20,   0,    0x36, 0x01, 220, 0};
    EXPECT_EQ(os.Bytes(), expected);

    TBinIn is(os.Bytes());
    TWindowPlacement back;
    ASSERT_TRUE(ReadPlacementRecord(is, back));
    EXPECT_EQ(back.flags, TWindowPlacement::kSetMinPosition);
    // Minimised goes in, but the placement comes back as shown without activation.
    EXPECT_EQ(back.showCmd, TWindowPlacement::kShowNoActivate);
    EXPECT_EQ(back.minY, 400);
    EXPECT_EQ(back.right, 310);
}

TEST(WindowPlacement, BadVersionFailsAndLeavesThePlacement) {
    std::vector<uint8_t> bytes(23, 0);
    // The record has its full 23 bytes, so only the version can make it fail.
    bytes[0] = 0x20;
    TBinIn is(bytes);
    TWindowPlacement p;
    p.left = 7;
    EXPECT_FALSE(ReadPlacementRecord(is, p));
    EXPECT_TRUE(is.Fail());
    EXPECT_EQ(p.left, 7);
}

TEST(WindowPlacement, ShortRecordFails) {
    std::vector<uint8_t> bytes = {0x10, 22, 0, 0};
    TBinIn is(bytes);
    TWindowPlacement p;
    EXPECT_FALSE(ReadPlacementRecord(is, p));
}

TEST(TextRoutines, StripAndFind) {
    struct Case {
        const char* in;
        const char* stripped;
        const char* noLeading;
    } cases[] = {
        {"  a b  ", "a b", "a b  "}, {"    ", "", ""}, {"", "", ""}, {"\tx ", "\tx", "\tx "}};
    // Only spaces are stripped; a leading tab stays.
    for (const Case& c : cases) {
        std::string s = c.in;
        Strip(s);
        EXPECT_EQ(s, c.stripped) << c.in;
        EXPECT_EQ(CopyWithoutLeadingSpaces(c.in), c.noLeading) << c.in;
    }
    std::vector<std::string> list = {"Work", "work", "Home"};
    EXPECT_EQ(FindText(list, "work"), 1);
    EXPECT_EQ(FindText(list, "Play"), -1);
}

}  // namespace
}  // namespace tarnel
