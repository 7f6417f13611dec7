// ZMODEM: the escaping table and frame bytes, and transcripts of the engine against a scripted
// peer with a fake clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpp_all/commlink.h"
#include "cpp_all/zmodemencoder.h"
#include "cpp_all/zmodemengine.h"
#include "support/currentdir.h"
#include "support/fakeclock.h"
#include "support/scriptedport.h"
#include "support/tempdir.h"
#include "unit/serial/framing.h"

namespace tarnel::test {
namespace {

std::string Bytes(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

std::string Hex(int type, uint32_t pos, uint8_t zf0 = 0) {
    TZmodemEncoder e;
    uint8_t d[4];
    TZmodemEncoder::PutPosition(d, pos);
    if (zf0) d[3] = zf0;
    std::vector<uint8_t> out;
    e.AppendHexHeader(out, type, d);
    return Bytes(out);
}

std::string Bin32(int type, uint32_t pos) {
    TZmodemEncoder e;
    uint8_t d[4];
    TZmodemEncoder::PutPosition(d, pos);
    std::vector<uint8_t> out;
    e.AppendBinaryHeader(out, zm::ZBIN32, type, d);
    return Bytes(out);
}

std::string Sub32(const std::string& data, uint8_t end) {
    TZmodemEncoder e;
    std::vector<uint8_t> out;
    e.AppendSubpacket(out, reinterpret_cast<const uint8_t*>(data.data()), data.size(), end, true);
    return Bytes(out);
}

TEST(ZmodemEncoder, EscapingTable) {
    for (int b = 0; b < 256; ++b) {
        bool expected = false;
        for (int e : {0x0D, 0x10, 0x11, 0x13, 0x18, 0x8D, 0x90, 0x91, 0x93})
            expected |= b == e;
        EXPECT_EQ(TZmodemEncoder::NeedsEscape(static_cast<uint8_t>(b)), expected) << b;
    }
    TZmodemEncoder e;
    std::vector<uint8_t> out;
    const uint8_t in[] = {0x41, 0x18, 0x8D, 0x7F, 0xFF};
    e.AppendEscaped(out, in, sizeof in);
    EXPECT_EQ(Bytes(out), std::string("A\x18X\x18\xcd\x7f\xff", 7));
}

TEST(ZmodemEncoder, FrameBytesWrittenByHand) {
    // ZRINIT with ZF0 0x27: type and data in lower-case hex, CRC-16 of 01 00 00 00 27, CR LF,
    // then XON; ZACK and ZFIN go without the XON.
    EXPECT_EQ(Hex(zm::ZRINIT, 0, 0x27),
              "**\x18"
              "B0100000027fed4\r\n\x11");
    EXPECT_EQ(Hex(zm::ZFIN, 0),
              "**\x18"
              "B0800000000022d\r\n");
    // A binary CRC-32 header: ZPAD ZDLE "C", then type, data and the inverted CRC-32 low byte
    // first, escaped.
    std::string h = Bin32(zm::ZDATA, 0);
    EXPECT_EQ(h.substr(0, 8), std::string("*\x18"
                                          "C\x0a\0\0\0\0",
                                          8));
    EXPECT_EQ(h.size(), 12u);
    // An empty ZCRCW subpacket: ZDLE "k", four check bytes, XON.
    std::string s = Sub32("", zm::ZCRCW);
    EXPECT_EQ(s.substr(0, 2), "\x18k");
    EXPECT_EQ(s.back(), '\x11');
}

// A test fixture: our engine on a scripted port in a temporary directory.
class ZmodemTranscript : public ::testing::Test {
  protected:
    TTempDir dir_;
    TCurrentDir here_{dir_.Path()};
    TFakeClock clock_;
    TScriptedPort port_{clock_};
    TCommLink link_{port_};
    TLoggingStatus status_;
    TZmodemEngine engine_{link_, &status_};
};

// The receiver asks for an earlier position while a frame is on its way: the sender ends the
// frame, seeks, sends ZDATA at that position with an empty ZCRCW, waits for the ZACK and goes on.
TEST_F(ZmodemTranscript, ZrposInMidFrame) {
    std::string data = RandomBytes(5000, 1);
    WriteFileBytes("f.bin", data);
    port_.Until(Hex(zm::ZRQINIT, 0)).Feed(Hex(zm::ZRINIT, 0, 0x27));
    port_.Until("f.bin").Feed(Hex(zm::ZRPOS, 0));
    port_.Until(Bin32(zm::ZDATA, 0)).Feed(Hex(zm::ZRPOS, 1024));  // "the block at 1024 was bad"
    port_.Until(Bin32(zm::ZDATA, 1024) + Sub32("", zm::ZCRCW)).Feed(Hex(zm::ZACK, 1024));
    port_.Until(Sub32(data.substr(4096), zm::ZCRCW)).Feed(Hex(zm::ZACK, 5000));
    port_.Until(Bin32(zm::ZEOF, 5000)).Feed(Hex(zm::ZRINIT, 0, 0x27));
    port_.Until(Hex(zm::ZFIN, 0)).Feed(Hex(zm::ZFIN, 0));
    EXPECT_EQ(engine_.Send("f.bin"), 0);
    EXPECT_TRUE(port_.ScriptDone());
    EXPECT_TRUE(port_.Failures().empty());
    EXPECT_TRUE(status_.Logged("BackChannel: backtalk ZCAN/ZPAD"));
    EXPECT_TRUE(status_.Logged("SendFileData: ZRPOS location 1024"));
    const std::string& w = port_.Written();
    // After the restart the data from 1024 on goes out again, in order.
    size_t restart = w.find(Bin32(zm::ZDATA, 1024) + Sub32("", zm::ZCRCW));
    ASSERT_NE(restart, std::string::npos);
    EXPECT_NE(w.find(Bin32(zm::ZDATA, 1024) + Sub32(data.substr(1024, 1024), zm::ZCRCG), restart),
              std::string::npos);
    EXPECT_TRUE(w.ends_with("OO"));
}

// Stray characters on the back channel during a frame: logged at the 1st, 9th, 17th ...; the
// 52nd ends the frame with an empty ZCRCE.
TEST_F(ZmodemTranscript, BackChannelGarbageLimit) {
    WriteFileBytes("g.bin", RandomBytes(3000, 2));
    port_.Until(Hex(zm::ZRQINIT, 0)).Feed(Hex(zm::ZRINIT, 0, 0x27));
    port_.Until("g.bin").Feed(Hex(zm::ZRPOS, 0));
    port_.Until(Bin32(zm::ZDATA, 0)).Feed(std::string(60, 'x'));
    engine_.Send("g.bin");
    EXPECT_EQ(status_.Count("BackChannel: garbage detected"), 7);  // 1, 9, ..., 49
    EXPECT_TRUE(status_.Logged("BackChannel: exceeded garbage count"));
    EXPECT_NE(port_.Written().find(Sub32("", zm::ZCRCE)), std::string::npos);
}

// A receiver that asks for a position beyond the end of the file gets no data: ZEOF at that
// position, and the batch closes normally.
TEST_F(ZmodemTranscript, ZrposBeyondTheEnd) {
    WriteFileBytes("e.bin", RandomBytes(3000, 3));
    port_.Until(Hex(zm::ZRQINIT, 0)).Feed(Hex(zm::ZRINIT, 0, 0x27));
    port_.Until("e.bin").Feed(Hex(zm::ZRPOS, 99999));
    port_.Until(Bin32(zm::ZEOF, 99999)).Feed(Hex(zm::ZRINIT, 0, 0x27));
    port_.Until(Hex(zm::ZFIN, 0)).Feed(Hex(zm::ZFIN, 0));
    EXPECT_EQ(engine_.Send("e.bin"), 0);
    EXPECT_TRUE(port_.ScriptDone());
    EXPECT_EQ(port_.Written().find(Bin32(zm::ZDATA, 99999)), std::string::npos);
}

struct BadInputRow {
    const char* name;
    std::string peer;  // what the peer sends after our first ZRINIT
    int result;        // the transfer's result code
    const char* log;   // a line that must be in the log
};

class ZmodemBadInput : public ZmodemTranscript,
                       public ::testing::WithParamInterface<BadInputRow> {};

TEST_P(ZmodemBadInput, Reaction) {
    const BadInputRow& r = GetParam();
    port_.Until(Hex(zm::ZRINIT, 0, 0x27)).Feed(r.peer);
    uint32_t start = clock_.TickCount();
    EXPECT_EQ(engine_.Receive(nullptr), r.result);
    EXPECT_TRUE(status_.Logged(r.log)) << r.name;
    // Nothing waits longer than the retry limit's worth of 10-second silences.
    EXPECT_LT(TicksElapsed(start, clock_.TickCount()), 12u * 10000u + 5000u);
    // Nothing written outside the current directory.
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "/../x"));
}

std::string Offer(const std::string& name, const std::string& tail = "100 0 0") {
    return Bin32(zm::ZFILE, 0) + Sub32(name + std::string(1, '\0') + tail, zm::ZCRCW);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ZmodemBadInput,
    ::testing::Values(
        BadInputRow{"five-cans", std::string(5, '\x18'), -914, "GetPad: Remote end sent 5-CAN"},
        BadInputRow{"garbage-flood", std::string(3000, 'g'), -908,
                    "GetPad: Exceeded garbage count"},
        BadInputRow{"upper-case-hex-digits",
                    "**\x18"
                    "B0100000027FED4\r\n",
                    -908, "ReadFrameHeader: Frame type -931"},
        BadInputRow{"hex-header-then-cr-x", Hex(zm::ZRQINIT, 0).substr(0, 18) + "\rx", -908,
                    "ReadFrameHeader: Frame type -931"},
        BadInputRow{"parent-name", Offer(".."), -902, "Failed to open file"},
        BadInputRow{"empty-name", Offer(""), -902, "Failed to open file"},
        BadInputRow{"path-name",
                    Offer("../x") + Bin32(zm::ZDATA, 0) + Sub32("abc", zm::ZCRCE) +
                        Bin32(zm::ZEOF, 3) + Hex(zm::ZFIN, 0),
                    0, "Stripped filename x"},
        BadInputRow{"short-zeof",
                    Offer("s") + Bin32(zm::ZDATA, 0) + Sub32("abc", zm::ZCRCE) +
                        Bin32(zm::ZEOF, 2) + Bin32(zm::ZEOF, 3) + Hex(zm::ZFIN, 0),
                    0, "Bogus ZEOF!!!"},
        BadInputRow{"eight-kib-subpacket-is-taken",
                    Offer("k", "8192 0 0") + Bin32(zm::ZDATA, 0) +
                        Sub32(std::string(8192, '\x18'), zm::ZCRCE) + Bin32(zm::ZEOF, 8192) +
                        Hex(zm::ZFIN, 0),
                    0, "ReadFileData: read @0"},
        BadInputRow{"longer-than-eight-kib-subpacket",
                    Offer("l") + Bin32(zm::ZDATA, 0) + Sub32(std::string(8193, 'a'), zm::ZCRCW),
                    -908, "Sending a new file offset!!!"},
        BadInputRow{"position-mismatch", Offer("m") + Bin32(zm::ZDATA, 7), -908,
                    "ReadFileData: Mismatch in rx_pos"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (c == '-') c = '_';
        return n;
    });

// GetPad: four CANs and then another character count as garbage, not as a cancel.
TEST_F(ZmodemTranscript, FourCansThenGarbageIsNoCancel) {
    port_.Until(Hex(zm::ZRINIT, 0, 0x27))
        .Feed(std::string(4, '\x18') + "x" + std::string(4, '\x18') + "y");
    EXPECT_EQ(engine_.Receive(nullptr), -908);  // silence afterwards, not -914
    EXPECT_FALSE(status_.Logged("GetPad: Remote end sent 5-CAN"));
}

// Resume: an existing file no longer than the announced size is appended to; a longer one is
// rewritten from the start.
TEST_F(ZmodemTranscript, ResumePositions) {
    struct Row {
        size_t existing;
        uint32_t expected;
    } rows[] = {{1000, 1000}, {6000, 0}, {0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.existing);
        WriteFileBytes("r.bin", std::string(r.existing, 'e'));
        TFakeClock clock;
        TScriptedPort port(clock);
        TCommLink link(port);
        TLoggingStatus status;
        TZmodemEngine engine(link, &status);
        port.Until(Hex(zm::ZRINIT, 0, 0x27)).Feed(Offer("r.bin", "5000 0 0"));
        engine.Receive(nullptr);
        EXPECT_NE(port.Written().find(Hex(zm::ZRPOS, r.expected)), std::string::npos);
    }
}

// A sender that started a moment after the receiver: its ZRQINIT comes after our first ZRINIT,
// and its ZFILE (the answer to that ZRINIT) right behind it. Dropping the rest of the ZRQINIT
// must leave the ZFILE alone, so the file is taken at once instead of after the sender's
// time-out and second offer.
TEST_F(ZmodemTranscript, ZfileRightAfterALateZrqinitIsTaken) {
    port_.Until(Hex(zm::ZRINIT, 0, 0x27))
        .Feed("rz\r" + Hex(zm::ZRQINIT, 0) + Offer("late.bin", "5 0 0"));
    port_.Until(Hex(zm::ZRPOS, 0))
        .Feed(Bin32(zm::ZDATA, 0) + Sub32("hello", zm::ZCRCE) + Bin32(zm::ZEOF, 5));
    port_.Until(Hex(zm::ZRINIT, 0, 0x27)).Feed(Hex(zm::ZFIN, 0) + "OO");
    EXPECT_EQ(engine_.Receive(nullptr), 0);
    EXPECT_TRUE(port_.ScriptDone());
    EXPECT_EQ(ReadFileBytes("late.bin"), "hello");
}

}  // namespace
}  // namespace tarnel::test
