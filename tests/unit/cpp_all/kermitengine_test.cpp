// Kermit engine transcripts against a scripted peer with a fake clock: duplicate packets,
// attributes, Send-Init processing and the error limit.
#include "cpp_all/kermitengine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cpp_all/commlink.h"
#include "cpp_all/kermitcodec.h"
#include "cpp_all/receivearea.h"
#include "cpp_all/xferfilelist.h"
#include "cpp_all/xferresult.h"
#include "support/currentdir.h"
#include "support/fakeclock.h"
#include "support/planteddatadir.h"
#include "support/scriptedport.h"
#include "support/tempdir.h"
#include "unit/cpp_all/framing.h"
#include "unit/cpp_all/kermitpackets.h"

namespace tarnel::test {
namespace {

class KermitTranscript : public ::testing::Test {
  protected:
    // The peer's packets, each after a packet of ours (they end with CR); `first` says whether
    // the peer speaks first.
    void Script(const std::vector<std::string>& packets, bool first = true) {
        for (size_t i = 0; i < packets.size(); ++i) {
            if (i > 0 || !first) port_.Until("\r");
            port_.Feed(packets[i]);
        }
    }

    TTempDir dir_;
    TCurrentDir here_{dir_.Path()};
    TFakeClock clock_;
    TScriptedPort port_{clock_};
    TCommLink link_{port_};
    TLoggingStatus status_;
    TKermitEngine engine_{link_, &status_};
};

const std::string kPeerInit = "~* @-#Y1~";  // MAXL 94, TIME 10, no padding, CR, "#", "Y", 1, "~"

// A D packet that comes again (our ACK was lost) is acknowledged again after a quiet second,
// and its data is written once.
TEST_F(KermitTranscript, DuplicateDataPacketIsAcknowledgedAgain) {
    Script({Packet('S', 0, kPeerInit), Packet('F', 1, "dup.txt"), Packet('D', 2, "abc"),
            Packet('D', 2, "abc"), Packet('D', 3, "~%x"), Packet('Z', 4, ""), Packet('Z', 4, ""),
            Packet('B', 5, "")});
    EXPECT_EQ(engine_.Receive(nullptr), 0);
    EXPECT_EQ(ReadFileBytes(dir_ / "dup.txt"), "abcxxxxx");
    EXPECT_EQ(status_.Count("Received duplicate data block"), 1);
    EXPECT_EQ(status_.Count("Received duplicate Z-End-of-file packet"), 1);
    // Two ACKs for sequence 2 went out.
    std::string ack2 = Packet('Y', 2, "");
    const std::string& w = port_.Written();
    size_t first = w.find(ack2);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(w.find(ack2, first + 1), std::string::npos);
}

// Our answer to the S packet carries our Send-Init; a peer with eight fields gets no repeat
// counts, a peer asking for "&" gets eighth-bit quoting. Long packets are used when both
// sides offer them, up to the shorter of the two limits (500 when the peer names none); our
// limit follows the line's speed unless it was set (1200 bit/s here: 240).
TEST_F(KermitTranscript, SendInitNegotiation) {
    struct Row {
        const char* name;
        std::string peer;
        uint8_t repeat, qbin;
        int ours = 0;  // SetPacketLength
        int sendLimit = 94;
    } rows[] = {
        {"nine-fields-with-tilde", "~* @-#Y1~", '~', 0},
        {"eight-fields-no-repeat", "~* @-#Y1", 0, 0},
        {"asks-for-ampersand", "~* @-#&1~", '~', '&'},
        {"repeat-character-out-of-range", "~* @-#Y1 ", 0, 0},
        {"long-packets-of-9024", "~* @-#Y1~*!~~", '~', 0, 9024, 9024},
        {"long-packets-without-a-length", "~* @-#Y1~\"", '~', 0, 9024, 500},
        {"long-packets-after-a-second-capability-byte", "~* @-#Y1~# !%9", '~', 0, 9024, 500},
        {"we-hold-to-short-packets", "~* @-#Y1~*!~~", '~', 0, 94, 94},
        {"our-length-from-the-line-speed", "~* @-#Y1~*!~~", '~', 0, 0, 240},
        {"long-packet-bit-not-offered", "~* @-#Y1~(!~~", '~', 0, 9024, 94},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TFakeClock clock;
        TScriptedPort port(clock);
        TCommLink link(port);
        TLoggingStatus status;
        TKermitEngine engine(link, &status);
        engine.SetPacketLength(r.ours);
        port.Feed(Packet('S', 0, r.peer));
        engine.Receive(nullptr);  // ends when the peer falls silent
        EXPECT_EQ(engine.SendLimit(), r.sendLimit);
        EXPECT_EQ(engine.LongPackets(), r.sendLimit > 94);
        EXPECT_EQ(engine.Codec().repeat, r.repeat);
        EXPECT_EQ(engine.Codec().qbin, r.qbin);
        const std::string& w = port.Written();
        ASSERT_GE(w.size(), 13u);
        EXPECT_EQ(w.substr(2, 2), " Y");
        EXPECT_EQ(w.substr(4, 6), "~* @-#") << "our ACK to S carries our parameters";
    }
}

// The date attribute: eight digits, or six with a two-digit year (below 53: 20yy).
TEST_F(KermitTranscript, DateAttribute) {
    struct Row {
        std::string value;
        int32_t expected;
    } rows[] = {
        {"950214 13:05", static_cast<int32_t>(TXferFileList::JulianSeconds(1995, 2, 14, 13, 5, 0))},
        {"520101", static_cast<int32_t>(TXferFileList::JulianSeconds(2052, 1, 1, 0, 0, 0))},
        {"19950214 13:05:07",
         static_cast<int32_t>(TXferFileList::JulianSeconds(1995, 2, 14, 13, 5, 7))},
        {"bad", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        status_.fileTime = -1;
        std::string a = "#";
        a += static_cast<char>(TKermitCodec::ToChar(static_cast<int>(r.value.size())));
        a += r.value + "1" + static_cast<char>(TKermitCodec::ToChar(4)) + "5000";
        engine_.ProcessAttributes(a);
        EXPECT_EQ(status_.fileTime, r.expected);
        EXPECT_EQ(status_.fileSize, 5000u);
    }
}

// Eleven errors end the transfer with -908; with the default TIME of 10 each silence lasts
// 20 seconds.
TEST_F(KermitTranscript, EleventhErrorEndsTheTransfer) {
    uint32_t start = clock_.TickCount();
    EXPECT_EQ(engine_.Receive(nullptr), -908);
    EXPECT_EQ(status_.Count("Timeout waiting for init packet"), 11);
    uint32_t elapsed = TicksElapsed(start, clock_.TickCount());
    EXPECT_GE(elapsed, 11u * 20000u);
    EXPECT_LT(elapsed, 11u * 20000u + 5000u);
    // The E packet went out.
    EXPECT_NE(port_.Written().find("E"), std::string::npos);
}

std::string WithParity(const std::string& s, char parity) {
    std::string out;
    for (char c : s)
        out += static_cast<char>(TKermitEngine::WithParity(static_cast<uint8_t>(c), parity));
    return out;
}

// A peer that uses parity on a line we were told has none: its Send-Init shows the parity, and
// the transfer goes on with it both ways, the eighth bit quoted with "&".
TEST_F(KermitTranscript, ParityFoundInTheSendInit) {
    struct Row {
        char parity;
        const char* name;
    } rows[] = {{'E', "even"}, {'O', "odd"}, {'M', "mark"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove(dir_ / "p.bin");  // a received file replaces nothing
        TFakeClock clock;
        TScriptedPort port(clock);
        TCommLink link(port);
        TLoggingStatus status;
        TKermitEngine engine(link, &status);
        std::vector<std::string> peer = {Packet('S', 0, "~* @-#&1~"), Packet('F', 1, "p.bin"),
                                         Packet('D', 2, "a&b&#M"), Packet('Z', 3, ""),
                                         Packet('B', 4, "")};
        for (size_t i = 0; i < peer.size(); ++i) {
            if (i > 0) port.Until(WithParity("\r", r.parity));
            port.Feed(WithParity(peer[i], r.parity));
        }
        EXPECT_EQ(engine.Receive(nullptr), 0);
        EXPECT_EQ(ReadFileBytes(dir_ / "p.bin"), "a\xe2\x8d");
        EXPECT_TRUE(status.Logged(std::string("Send-Init arrived with ") + r.name +
                                  " parity: this transfer uses " + r.name + " parity"));
        const std::string& w = port.Written();
        EXPECT_EQ(TKermitEngine::ParityOf(reinterpret_cast<const uint8_t*>(w.data()), w.size()),
                  r.parity)
            << "everything we sent carries the parity";
        EXPECT_NE(w.find(WithParity("Y~* @-#&1", r.parity)), std::string::npos)
            << "our answer asks for eighth-bit quoting with &";
    }
}

// Sending to a parity peer: our S offers eighth-bit quoting; a peer that asks for it gets it,
// one that will not quote ends the transfer with -933 and an E packet.
TEST_F(KermitTranscript, ParityFoundInTheAnswerToOurSendInit) {
    WriteFileBytes(dir_ / "h.bin", "\xe1");
    for (bool quotes : {true, false}) {
        SCOPED_TRACE(quotes ? "peer quotes" : "peer will not quote");
        TFakeClock clock;
        TScriptedPort port(clock);
        TCommLink link(port);
        TLoggingStatus status;
        TKermitEngine engine(link, &status);
        port.Until("\r").Feed(WithParity(Packet('Y', 0, quotes ? "~* @-#&1~" : "~* @-#Y1~"), 'E'));
        for (int seq = 1; quotes && seq <= 4; ++seq)
            port.Until(WithParity("\r", 'E')).Feed(WithParity(Packet('Y', seq, ""), 'E'));
        int rc = engine.Send("h.bin");
        const std::string& w = port.Written();
        EXPECT_EQ(w.substr(4, 8), "~* @-#Y1") << "our S offers eighth-bit quoting";
        if (quotes) {
            EXPECT_EQ(rc, 0);
            EXPECT_NE(w.find(WithParity(Packet('D', 2, "&a").substr(0, 6), 'E')),
                      std::string::npos);
        } else {
            EXPECT_EQ(rc, XferResult::Parity);
            EXPECT_EQ(TXferStatus::Caption(rc, "Kermit"), "Kermit: Line parity error");
            EXPECT_TRUE(w.ends_with(WithParity(Packet('E', 1, ""), 'E')));
        }
    }
}

// Long packets both ways: a long D packet from the peer is taken (and one whose header check
// is wrong is refused), and ours fill the peer's 500 characters.
TEST_F(KermitTranscript, LongPackets) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += static_cast<char>('a' + i % 26);
    std::string damaged = LongPacket('D', 2, text);
    damaged[6] ^= 1;  // the header check
    engine_.SetPacketLength(9024);
    Script({Packet('S', 0, "~* @-#Y1~*!~~"), Packet('F', 1, "l.txt"), damaged,
            LongPacket('D', 2, text), Packet('Z', 3, ""), Packet('B', 4, "")});
    EXPECT_EQ(engine_.Receive(nullptr), 0);
    EXPECT_EQ(ReadFileBytes(dir_ / "l.txt"), text);
    EXPECT_EQ(status_.Count("Funny packet"), 1);
    EXPECT_NE(port_.Written().find("~* @-#Y1~*!~~"), std::string::npos)
        << "our answer offers long packets of 9024";

    WriteFileBytes(dir_ / "s.txt", text);
    TFakeClock clock;
    TScriptedPort port(clock);
    TCommLink link(port);
    TLoggingStatus status;
    TKermitEngine engine(link, &status);
    engine.SetPacketLength(1000);
    port.Until("\r").Feed(Packet('Y', 0, "~* @-#Y1~*!%9"));
    for (int seq = 1; seq <= 10; ++seq)
        port.Until("\r").Feed(Packet('Y', seq, ""));
    EXPECT_EQ(engine.Send("s.txt"), 0);
    EXPECT_TRUE(port.ScriptDone());
    const size_t chunk = 500 - 12;  // header, check, and room for one more item
    EXPECT_NE(port.Written().find(LongPacket('D', 2, text.substr(0, chunk))), std::string::npos);
    EXPECT_NE(port.Written().find(Packet('D', 8, text.substr(6 * chunk))), std::string::npos)
        << "the short tail goes in the classic form";
}

// Damaged packets (bad check, short length) are answered with N; a packet of an unexpected
// type ends the transfer with -928 and an E packet.
TEST_F(KermitTranscript, DamagedAndUnexpectedPackets) {
    std::string bad = Packet('S', 0, kPeerInit);
    bad[bad.size() - 2] ^= 1;  // the check
    Script({bad, "\x01\" Y", Packet('S', 0, kPeerInit), Packet('D', 1, "x")});
    EXPECT_EQ(engine_.Receive(nullptr), -928);
    EXPECT_EQ(status_.Count("Funny packet"), 2);
    EXPECT_NE(port_.Written().find(Packet('N', 0, "")), std::string::npos);
    EXPECT_TRUE(port_.Written().ends_with(Packet('E', 1, "")));
}

// Sending: runs become repeat items, and a file offered as a path goes out under its last name.
TEST_F(KermitTranscript, SendEncodesRunsAndStripsThePath) {
    std::filesystem::create_directory(dir_ / "sub");
    WriteFileBytes(dir_ / "sub/r.bin", std::string(100, 'a') + "bb");
    Script({Packet('Y', 0, "~* @-#N1~"), Packet('Y', 1, ""), Packet('Y', 2, ""), Packet('Y', 3, ""),
            Packet('Y', 4, "")},
           false);
    EXPECT_EQ(engine_.Send("sub/r.bin"), 0);
    const std::string& w = port_.Written();
    EXPECT_NE(w.find(Packet('F', 1, "r.bin").substr(0, 10)), std::string::npos);
    EXPECT_NE(w.find("~~a~&abb"), std::string::npos);  // 94 + 6 + two plain copies
}

// A receiver reads a packet by its length: bare control characters, CR and SOH among them, are
// data. Sending, the minimal prefixing leaves bare all but a few (NUL, SOH, CR, 255 among them)
// and XON/XOFF on a port with software flow control.
TEST_F(KermitTranscript, BareControlCharacters) {
    Script({Packet('S', 0, kPeerInit), Packet('F', 1, "bare.bin"),
            Packet('D', 2, "a\r\x01\x13\x7f#Ab"), Packet('Z', 3, ""), Packet('B', 4, "")});
    EXPECT_EQ(engine_.Receive(nullptr), 0);
    EXPECT_EQ(ReadFileBytes(dir_ / "bare.bin"),
              "a\r\x01\x13\x7f\x01"
              "b");

    const std::string bytes("\x00\x01\r\x11\x13\x7f\x80\x81\x91\x9b\xff\x02", 12);
    WriteFileBytes(dir_ / "c.bin", bytes);
    struct Row {
        const char* name;
        bool minimal;
        int flow;  // the port's flow type both ways (1: XON/XOFF)
        std::string wire;
    } rows[] = {
        {"all-prefixed", false, 0, "#@#A#M#Q#S#?#\xc0#\xc1#\xd1#\xdb#\xbf#B"},
        {"minimal", true, 0, "#@#A#M\x11\x13\x7f#\xc0#\xc1\x91\x9b#\xbf\x02"},
        {"minimal-with-xon-xoff", true, 1, "#@#A#M#Q#S\x7f#\xc0#\xc1#\xd1\x9b#\xbf\x02"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TFakeClock clock;
        TScriptedPort port{clock};
        TCommLink link{port};
        port.SetFlow(r.flow, r.flow);
        TLoggingStatus status;
        TKermitEngine engine{link, &status};
        engine.SetMinimalPrefixing(r.minimal);
        for (int seq = 0; seq < 5; ++seq) {
            if (seq > 0) port.Until("\r");
            port.Feed(Packet('Y', seq, seq == 0 ? "~* @-#N1~" : ""));
        }
        EXPECT_EQ(engine.Send("c.bin"), 0);
        EXPECT_NE(port.Written().find(Packet('D', 2, r.wire)), std::string::npos) << port.Written();
    }
}

// In a call every name a Kermit sender offers, whatever it points at, is received in the receive
// area: nothing outside it changes, and the area holds what was sent.
TEST(KermitReceiveArea, OfferedNamesChangeNothingOutsideTheArea) {
    TPlantedDataDir dir;
    dir.ExpectEveryNameStaysInTheArea(
        [](const std::string& name, TReceiveArea& area) {
            TFakeClock clock;
            TScriptedPort port(clock);
            port.Feed(Packet('S', 0, kPeerInit));
            for (const auto& p : {Packet('F', 1, name), Packet('D', 2, "abc"), Packet('Z', 3, ""),
                                  Packet('B', 4, "")})
                port.Until("\r").Feed(p);
            TCommLink link(port);
            TLoggingStatus status;
            TKermitEngine engine(link, &status);
            engine.SetReceiveArea(&area);
            return engine.Receive(nullptr);
        },
        "abc");
}

// A file the sender gives up ("D" in its Z packet) is not whole: it never becomes a finished
// file that a call would file as a letter.
TEST_F(KermitTranscript, DiscardedFileIsNotFinished) {
    TReceiveArea area(dir_.Path());
    ASSERT_TRUE(area.Open());
    engine_.SetReceiveArea(&area);
    Script({Packet('S', 0, kPeerInit), Packet('F', 1, "cut.txt"), Packet('D', 2, "abc"),
            Packet('Z', 3, "D"), Packet('B', 4, "")});
    EXPECT_EQ(engine_.Receive(nullptr), 0);
    EXPECT_TRUE(area.Finished().empty());
    EXPECT_EQ(area.Partials().size(), 1u);
}

}  // namespace
}  // namespace tarnel::test
