// ZMODEM: the escaping table and frame bytes, and transcripts of the engine against a scripted
// peer with a fake clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpp_all/commlink.h"
#include "cpp_all/receivearea.h"
#include "cpp_all/xferresult.h"
#include "cpp_all/zmodemencoder.h"
#include "cpp_all/zmodemengine.h"
#include "support/currentdir.h"
#include "support/fakeclock.h"
#include "support/planteddatadir.h"
#include "support/scriptedport.h"
#include "support/tempdir.h"
#include "unit/cpp_all/framing.h"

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
    // Received files land in a directory of the test's own, so "../x" is still inside it.
    std::filesystem::create_directory(dir_ / "in");
    TCurrentDir inner(dir_ / "in");
    port_.Until(Hex(zm::ZRINIT, 0, 0x27)).Feed(r.peer);
    uint32_t start = clock_.TickCount();
    EXPECT_EQ(engine_.Receive(nullptr), r.result);
    EXPECT_TRUE(status_.Logged(r.log)) << r.name;
    // Nothing waits longer than the retry limit's worth of 10-second silences.
    EXPECT_LT(TicksElapsed(start, clock_.TickCount()), 12u * 10000u + 5000u);
    // Nothing written outside the current directory.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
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

// One ZMODEM receive of `peer` (what the sender says after our first ZRINIT) on a fresh engine.
struct ReceiveRun {
    explicit ReceiveRun(TReceiveArea* area, bool replace = false) {
        engine.SetReceiveArea(area);
        engine.SetReplaceExisting(replace);
        engine.SetNormaliseLineEnds(true);
    }
    int Run(const std::string& name, const std::string& data, uint32_t from = 0,
            const std::string& tail = "") {
        std::string info = std::to_string(from + data.size()) + (tail.empty() ? " 0 0" : tail);
        port.Until(Hex(zm::ZRINIT, 0, 0x27)).Feed(Offer(name, info));
        port.Until(Hex(zm::ZRPOS, from))
            .Feed(Bin32(zm::ZDATA, from) + Sub32(data, zm::ZCRCE) +
                  Bin32(zm::ZEOF, from + static_cast<uint32_t>(data.size())));
        port.Until(Hex(zm::ZRINIT, 0, 0x27)).Feed(Hex(zm::ZFIN, 0) + "OO");
        return engine.Receive(nullptr);
    }
    TFakeClock clock;
    TScriptedPort port{clock};
    TCommLink link{port};
    TLoggingStatus status;
    TZmodemEngine engine{link, &status};
};

// In a call every offered name, whatever it points at, is received in the receive area: no file
// outside it changes, and the area holds the sender's bytes as they came.
TEST(ZmodemReceiveArea, OfferedNamesChangeNothingOutsideTheArea) {
    TPlantedDataDir dir;
    dir.ExpectEveryNameStaysInTheArea(
        [](const std::string& name, TReceiveArea& area) {
            ReceiveRun r(&area);
            return r.Run(name, "ab\ncd\n");
        },
        "ab\ncd\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir.Data() + "/incoming").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Outside a call (tarnel receive) the last component lands in the current directory, but an
// existing file is replaced only when asked, a link never, and nothing is resumed.
TEST(ZmodemReceiveArea, CurrentDirectoryNeverFollowsALinkNorReplacesUnasked) {
    TPlantedDataDir dir;
    struct Row {
        const char* name;
        bool replace;
        int result;
        const char* inbox;  // inbox.dat afterwards
    } rows[] = {{"inbox.dat", false, XferResult::FileOpen, "kept: inbox.dat"},
                {"../outside/target.txt", false, 0, "kept: inbox.dat"},
                {"link.txt", true, XferResult::FileOpen, "kept: inbox.dat"},
                {"inbox.dat", true, 0, "new"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReceiveRun r(nullptr, row.replace);
        EXPECT_EQ(r.Run(row.name, "new"), row.result);
        EXPECT_EQ(ReadFileBytes(dir.Data() + "/inbox.dat"), row.inbox);
        EXPECT_EQ(ReadFileBytes(dir.Outside() + "/target.txt"), "outside");
        if (row.result == 0) {
            EXPECT_TRUE(r.port.ScriptDone());
        }
    }
    EXPECT_EQ(ReadFileBytes(dir.Data() + "/target.txt"), "new");
}

// Only the partial file the area kept for the same offer (name, size, time) is resumed, from the
// count of the sender's bytes; the line ends are converted once the whole file is there, so a
// resumed text equals the one sent in one go.
TEST(ZmodemReceiveArea, ResumesOnlyThePartialOfTheSameOffer) {
    const std::string sent = "ab\r\ncd\nef\r";
    TReceiveOffer kept;
    kept.name = "letter.txt";
    kept.size = static_cast<uint32_t>(sent.size());
    kept.haveSize = true;
    kept.time = 01234;
    struct Row {
        const char* why;
        std::string name, tail;
        size_t partial;  // bytes the area holds for `kept`
        uint32_t from;
    } rows[] = {{"same offer", "letter.txt", " 1234 0", 3, 3},
                {"nothing kept", "letter.txt", " 1234 0", 0, 0},
                {"other time", "letter.txt", " 1235 0", 3, 0},
                {"other name", "other.txt", " 1234 0", 3, 0},
                {"longer than offered", "letter.txt", " 1234 0", sent.size() + 4, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TPlantedDataDir dir;
        WriteFileBytes(dir.Data() + "/letter.txt", "ab\r\n");  // not ours: never resumed
        TReceiveArea area(dir.Data());
        ASSERT_TRUE(area.Open());
        if (row.partial > 0) {
            uint32_t at = 0;
            FILE* f = area.Begin(kept, false, at);
            ASSERT_NE(f, nullptr);
            std::string bytes = (sent + "more").substr(0, row.partial);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        ReceiveRun r(&area);
        EXPECT_EQ(r.Run(row.name, sent.substr(row.from), row.from, row.tail), 0);
        ASSERT_FALSE(area.LastFinished().empty());
        const std::string exchange = dir.Data() + "/mail.tmp";
        ASSERT_EQ(area.MoveOut(area.LastFinished(), exchange, true), 0);
        EXPECT_EQ(ReadFileBytes(exchange), "ab\r\ncd\r\nef\r\n");
        EXPECT_EQ(ReadFileBytes(dir.Data() + "/letter.txt"), "ab\r\n");
        EXPECT_TRUE(area.Finished().empty());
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

// A sender that was answered twice while it opened the batch offers its file twice before it
// reads our ZRPOS. The repeated offer gets no second ZRPOS, which would send the sender back to
// the start in mid-stream; only when our ZRPOS was lost (the line then falls silent) is it sent
// again.
TEST_F(ZmodemTranscript, RepeatedOfferBeforeDataGetsNoSecondZrpos) {
    struct Row {
        const char* why;
        bool zrposLost;
    } rows[] = {{"sender saw our ZRPOS", false}, {"our ZRPOS was lost", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TFakeClock clock;
        TScriptedPort port{clock};
        TCommLink link{port};
        TLoggingStatus status;
        TZmodemEngine engine{link, &status};
        const std::string data =
            Bin32(zm::ZDATA, 0) + Sub32("hello", zm::ZCRCE) + Bin32(zm::ZEOF, 5);
        port.Until(Hex(zm::ZRINIT, 0, 0x27)).Feed(Offer("twice.bin", "5 0 0"));
        port.Until(Hex(zm::ZRPOS, 0)).Feed(Offer("twice.bin", "5 0 0"));
        if (row.zrposLost) port.Until(Hex(zm::ZRPOS, 0));
        port.Feed(data);
        port.Until(Hex(zm::ZRINIT, 0, 0x27)).Feed(Hex(zm::ZFIN, 0) + "OO");
        uint32_t start = clock.TickCount();
        EXPECT_EQ(engine.Receive(nullptr), 0);
        EXPECT_TRUE(port.ScriptDone());
        EXPECT_EQ(ReadFileBytes("twice.bin"), "hello");
        const std::string& w = port.Written();
        size_t first = w.find(Hex(zm::ZRPOS, 0));
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(w.find(Hex(zm::ZRPOS, 0), first + 1) != std::string::npos, row.zrposLost);
        EXPECT_EQ(TicksElapsed(start, clock.TickCount()) >= 10000u, row.zrposLost);
        std::filesystem::remove("twice.bin");
    }
}

}  // namespace
}  // namespace tarnel::test
