// Kermit sliding windows and streaming against a scripted peer with a fake clock: what the
// Send-Init settles, a lost data packet and a lost acknowledgement inside a full window, repeated
// and stray packets, sequence numbers wrapping past 63, and the end of a streamed transfer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpp_all/commlink.h"
#include "cpp_all/kermitcodec.h"
#include "cpp_all/kermitengine.h"
#include "cpp_all/xferresult.h"
#include "support/currentdir.h"
#include "support/fakeclock.h"
#include "support/scriptedport.h"
#include "support/tempdir.h"
#include "unit/cpp_all/framing.h"
#include "unit/cpp_all/kermitpackets.h"

namespace tarnel::test {
namespace {

// The peer's Send-Init: MAXL 94, TIME 10, "~" repeats, then the capabilities (windows: "$"),
// the window, no long packets.
std::string PeerInit(int window, bool windows = true) {
    std::string s = "~* @-#Y1~";
    s += static_cast<char>(TKermitCodec::ToChar(windows ? 4 : 0));
    s += static_cast<char>(TKermitCodec::ToChar(window));
    return s;
}

// Text without runs or control characters: every byte is one character on the line, so a
// classic packet carries 88 of them.
std::string Text(size_t n) {
    std::string t;
    for (size_t i = 0; i < n; ++i)
        t += static_cast<char>('a' + i % 26);
    return t;
}
constexpr size_t kPerPacket = 88;

class KermitWindow : public ::testing::Test {
  protected:
    KermitWindow() { engine_.SetPacketLength(94); }

    TTempDir dir_;
    TCurrentDir here_{dir_.Path()};
    TFakeClock clock_;
    TScriptedPort port_{clock_};
    TCommLink link_{port_};
    TLoggingStatus status_;
    TKermitEngine engine_{link_, &status_};
};

// The window is the smaller of the two offers, and only when both set the capability; streaming
// only when both offer it, and then no window is used.
TEST_F(KermitWindow, Negotiation) {
    struct Row {
        const char* name;
        std::string peer;
        int ours;
        bool ourStream;
        int window;
        bool streaming;
    } rows[] = {
        {"peer-offers-none", "~* @-#Y1~", 8, false, 1, false},
        {"peer-offers-fewer", PeerInit(4), 8, false, 4, false},
        {"peer-offers-more", PeerInit(31), 8, false, 8, false},
        {"window-without-the-capability", PeerInit(31, false), 8, false, 1, false},
        {"we-offer-none", PeerInit(31), 1, false, 1, false},
        {"peer-streams", PeerInit(31) + "  0   H", 8, true, 1, true},
        {"peer-streams-we-do-not", PeerInit(31) + "  0   H", 8, false, 8, false},
        {"whatami-not-valid", PeerInit(31) + "  0   (", 8, true, 8, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TFakeClock clock;
        TScriptedPort port(clock);
        TCommLink link(port);
        TLoggingStatus status;
        TKermitEngine engine(link, &status);
        engine.SetPacketLength(94);
        engine.SetWindow(r.ours);
        engine.SetStreaming(r.ourStream);
        port.Feed(Packet('S', 0, r.peer));
        engine.Receive(nullptr);  // ends when the peer falls silent
        EXPECT_EQ(engine.Window(), r.window);
        EXPECT_EQ(engine.Streaming(), r.streaming);
        // Our answer names our own offer: the capability and window after the nine fields.
        const std::string& w = port.Written();
        ASSERT_EQ(PacketTrail(w).substr(0, 2), "Y0");
        std::string ours = w.substr(4, w.find('\r') - 5);
        if (r.ours > 1) {
            ASSERT_GE(ours.size(), 11u);
            EXPECT_EQ(TKermitCodec::UnChar(static_cast<uint8_t>(ours[9])) & 4, 4);
            EXPECT_EQ(TKermitCodec::UnChar(static_cast<uint8_t>(ours[10])), r.ours);
        }
        EXPECT_EQ(ours.size() == 18 && (TKermitCodec::UnChar(static_cast<uint8_t>(ours[17])) & 8),
                  r.ourStream);
    }
}

// Sending with a window of 4: a NAKed packet in the middle of the full window goes again alone,
// and the rest of the file follows without waiting for anything else.
TEST_F(KermitWindow, LostDataPacketIsSentAgainAlone) {
    std::string text = Text(5 * kPerPacket);
    WriteFileBytes(dir_ / "w.txt", text);
    engine_.SetWindow(4);
    port_.Until("\r").Feed(Packet('Y', 0, PeerInit(4)));
    port_.Until("\r").Feed(Packet('Y', 1, ""));
    port_.Until("\r").Until("\r").Until("\r").Until("\r");  // D2..D5 fill the window
    port_.Feed(Packet('Y', 2, "") + Packet('N', 3, "") + Packet('Y', 4, "") + Packet('Y', 5, ""));
    port_.Until("\r").Until("\r").Feed(Packet('Y', 3, "") + Packet('Y', 6, ""));
    port_.Until("\r").Feed(Packet('Y', 7, ""));
    port_.Until("\r").Feed(Packet('Y', 8, ""));
    EXPECT_EQ(engine_.Send("w.txt"), 0);
    EXPECT_TRUE(port_.ScriptDone());
    EXPECT_EQ(PacketTrail(port_.Written()), "S0 F1 D2 D3 D4 D5 D3 D6 Z7 B8");
    EXPECT_EQ(status_.errorCount, 1);
    EXPECT_NE(port_.Written().find(Packet('D', 3, text.substr(kPerPacket, kPerPacket))),
              std::string::npos);
}

// A lost acknowledgement: the oldest packet still unacknowledged goes again after the time-out,
// and Z waits until the window is empty.
TEST_F(KermitWindow, LostAckIsRecoveredAfterTheTimeout) {
    WriteFileBytes(dir_ / "w.txt", Text(5 * kPerPacket));
    engine_.SetWindow(4);
    port_.Until("\r").Feed(Packet('Y', 0, PeerInit(4)));
    port_.Until("\r").Feed(Packet('Y', 1, ""));
    port_.Until("\r").Until("\r").Until("\r").Until("\r");
    port_.Feed(Packet('Y', 2, "") + Packet('Y', 4, "") + Packet('Y', 5, ""));  // Y3 is lost
    port_.Until("\r").Feed(Packet('Y', 6, ""));
    port_.Until("\r").Feed(Packet('Y', 3, "") + Packet('Y', 3, ""));  // and comes twice
    port_.Until("\r").Feed(Packet('Y', 7, ""));
    port_.Until("\r").Feed(Packet('Y', 8, ""));
    uint32_t start = clock_.TickCount();
    EXPECT_EQ(engine_.Send("w.txt"), 0);
    EXPECT_TRUE(port_.ScriptDone());
    EXPECT_EQ(PacketTrail(port_.Written()), "S0 F1 D2 D3 D4 D5 D6 D3 Z7 B8");
    EXPECT_EQ(status_.Count("Timed out waiting for packet"), 1);
    EXPECT_EQ(status_.errorCount, 1) << "a late second ACK is no error";
    EXPECT_GE(TicksElapsed(start, clock_.TickCount()), 20000u);
}

// Receiving with a window of 8 across sequence 63: a packet lost there is NAKed once, the
// packets after it are acknowledged as they come and held, and everything is written in order
// when it comes again; a repeated packet of the previous window is acknowledged again and not
// written twice, and one from outside both windows is dropped as an error.
TEST_F(KermitWindow, ReceiveHoldsPacketsAheadOfALostOne) {
    engine_.SetWindow(8);
    std::string text = Text(65 * 20);
    std::vector<std::string> chunks;
    for (size_t at = 0; at < text.size(); at += 20)
        chunks.push_back(text.substr(at, 20));
    port_.Feed(Packet('S', 0, PeerInit(8)));
    port_.Until("\r").Feed(Packet('F', 1, "w.txt"));
    std::string peer;
    int seq = 2;
    auto data = [&](int n) { return Packet('D', n % 64, chunks[static_cast<size_t>(n - 2)]); };
    for (; seq <= 62; ++seq)
        peer += data(seq);
    // 63 is lost; 64 and 65 (0 and 1) come ahead of it, 62 comes again, 30 is long past.
    peer += data(64) + data(65) + data(62) + data(30) + data(63) + data(66);
    port_.Until("\r").Feed(peer);
    // ACKs of 2..62, of 0 and 1, the NAK of 63, 62 again, then 63 and 2.
    for (int n = 0; n < 61 + 2 + 1 + 1 + 2; ++n)
        port_.Until("\r");
    port_.Feed(Packet('Z', 67, ""));
    port_.Until("\r").Feed(Packet('B', 68, ""));
    EXPECT_EQ(engine_.Receive(nullptr), 0);
    EXPECT_EQ(ReadFileBytes(dir_ / "w.txt"), text);
    std::string trail = PacketTrail(port_.Written());
    EXPECT_NE(trail.find("Y61 Y62 Y0 N63 Y1 Y62 Y63 Y2 Y3 Y4"), std::string::npos) << trail;
    EXPECT_EQ(status_.Count("Packet 30 is outside the window"), 1);
    EXPECT_EQ(status_.errorCount, 1);
}

// Streaming: the sender never waits for data packets (none are acknowledged) but still for Z;
// the receiver acknowledges no data packet, and a lost one ends the transfer with -918 and an E
// packet instead of a retry; a stalled sender ends it after one time-out.
TEST_F(KermitWindow, Streaming) {
    WriteFileBytes(dir_ / "s.txt", Text(3 * kPerPacket));
    engine_.SetStreaming(true);
    port_.Until("\r").Feed(Packet('Y', 0, PeerInit(1, false) + "  0   J"));
    port_.Until("\r").Feed(Packet('Y', 1, ""));
    port_.Until("\r").Until("\r").Until("\r").Until("\r").Feed(Packet('Y', 5, ""));
    port_.Until("\r").Feed(Packet('Y', 6, ""));
    EXPECT_EQ(engine_.Send("s.txt"), 0);
    EXPECT_EQ(PacketTrail(port_.Written()), "S0 F1 D2 D3 D4 Z5 B6");

    struct Row {
        const char* name;
        std::string data;  // after S and F
        int result;
        const char* logged;
    } rows[] = {
        {"whole", Packet('D', 2, "abc") + Packet('D', 3, "def") + Packet('Z', 4, ""), 0,
         "Closing file"},
        {"lost-packet", Packet('D', 2, "abc") + Packet('D', 4, "def"), XferResult::PacketIntegrity,
         "Data packet 4 came instead of 3 while streaming"},
        {"stall", Packet('D', 2, "abc"), XferResult::Timeout, "Timeout waiting for Data packet"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove(dir_ / "r.txt");
        TFakeClock clock;
        TScriptedPort port(clock);
        TCommLink link(port);
        TLoggingStatus status;
        TKermitEngine engine(link, &status);
        engine.SetStreaming(true);
        port.Feed(Packet('S', 0, PeerInit(1, false) + "  0   J"));
        port.Until("\r").Feed(Packet('F', 1, "r.txt"));
        port.Until("\r").Feed(r.data);
        if (r.result == 0) port.Until("\r").Feed(Packet('B', 5, ""));
        uint32_t start = clock.TickCount();
        EXPECT_EQ(engine.Receive(nullptr), r.result);
        EXPECT_TRUE(status.Logged(r.logged));
        std::string trail = PacketTrail(port.Written());
        EXPECT_EQ(trail.find(" Y2"), std::string::npos) << "no data packet is acknowledged";
        if (r.result == 0) {
            EXPECT_EQ(trail, "Y0 Y1 Y4 Y5");
            EXPECT_EQ(ReadFileBytes(dir_ / "r.txt"), "abcdef");
        } else {
            EXPECT_TRUE(trail.ends_with(" E3")) << trail;
            EXPECT_LT(TicksElapsed(start, clock.TickCount()), 25000u) << "one time-out, no retries";
        }
    }
}

}  // namespace
}  // namespace tarnel::test
