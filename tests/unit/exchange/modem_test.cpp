// Modem control: pattern matching, terminal text, and transcripts of the initialisation string,
// dialing with redial, and hang-up against a scripted modem on a fake clock.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "exchange/patmatch.h"
#include "exchange/terminalwindow.h"
#include "harness.h"
#include "platform/messagebox.h"
#include "platform/settings.h"
#include "support/fakeeventloop.h"
#include "support/recordingmessagebox.h"
#include "support/tempdir.h"

namespace tarnel::test {
namespace {

int CountMatches(std::string_view pattern, std::string_view text) {
    TPatMatch m(pattern);
    int n = 0;
    for (unsigned char c : text)
        n += m.Feed(c) ? 1 : 0;
    return n;
}

TEST(PatMatch, Table) {
    struct Case {
        const char* pattern;
        const char* text;
        int matches;
    } cases[] = {
        {"BUSY", "BUSBUSY", 1},                             // falls back to the "BUS" it has seen
        {"AAB", "AAAB", 1},                                 // the prefix-suffix fallback keeps "AA"
        {"OK\\n", "OK\r", 1},                               // "\n" is a carriage return ...
        {"OK\\n", "OK\n", 1},                               // ... and a line feed counts as one
        {"BUSY", "BU\aSY", 1},                              // a bell is ignored mid-match
        {"AA", "AAA", 1},                                   // matches never overlap
        {"AA", "AAAA", 2},      {"CONNECT", "connect", 0},  // case-sensitive
        {"a\\$b", "a$b", 1},                                // an escaped character is itself
        {"x\\", "x\\", 1},                                  // a trailing backslash stays
        {"", "anything", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountMatches(c.pattern, c.text), c.matches) << c.pattern << " in " << c.text;
    EXPECT_EQ(TPatMatch(std::string(200, 'x')).Pattern().size(), TPatMatch::kMaxPattern);
}

TEST(Terminal, Conversion) {
    uint8_t last = 0;
    auto conv = [&](std::string s) {
        return TTerminalWindow::Convert(reinterpret_cast<const uint8_t*>(s.data()), s.size(), last);
    };
    EXPECT_EQ(conv(std::string("a\x07z\x80\xff", 5)), "a^Gz..");
    EXPECT_EQ(conv(std::string("x\0y", 3)), "xy");
    EXPECT_EQ(conv("one\rtwo"), "one\r\ntwo");
    EXPECT_EQ(conv("end\r"), "end\r");
    EXPECT_EQ(conv("\nnext"), "\nnext");  // a CR LF split between reads stays one line end
    EXPECT_EQ(conv("\r\r"), "\r\n\r");
}

// A terminal window that records its dial results.
class TTestModem final : public TTerminalWindow {
  public:
    using TTerminalWindow::TTerminalWindow;
    void DialResult(bool connected) override {
        results.push_back({connected, Context().clock->TickCount()});
        if (closeOnResult) CloseWindow();
    }
    void CarrierLost() override { ++carrierLost; }
    struct R {
        bool connected;
        uint32_t tick;
    };
    std::vector<R> results;
    bool closeOnResult = true;
    int carrierLost = 0;
};

struct ModemFixture : ::testing::Test {
    TFakeClock clock;
    TFakeEventLoop loop{clock};
    TScriptedPort peer{clock, 5 * 60 * 1000};
    TTempDir dir;
    TSettings settings{TProfile(dir.File("t.ini"))};
    TRecordingMessageBox box;
    TRecordingView view;
    TRecordingOwner owner;
    std::shared_ptr<TModemTestPort> port;
    TCallContext ctx;

    void SetUp() override {
        port = std::make_shared<TModemTestPort>(peer, clock);
        ctx.loop = &loop;
        ctx.clock = &clock;
        ctx.box = &box;
        ctx.settings = &settings;
        ctx.dataDirectory = dir.Path();
        ctx.portFactory = [this](int) { return port; };
    }
    void Check() {
        EXPECT_TRUE(peer.ScriptDone());
        for (const auto& f : peer.Failures())
            ADD_FAILURE() << f;
    }
};

TEST_F(ModemFixture, InitStringAndDial) {
    peer.Expect("AT&F\r").Feed("OK\r\n").Expect("AT&C1&D2\r").Feed("OK\n");
    peer.Expect("ATDT5551234\r").Feed("CONNECT 2400\r\n");
    TTestModem m(ctx, view, &owner, false);
    m.closeOnResult = false;
    ASSERT_TRUE(m.OpenPort("COM2:9600,E,7,1.5", false, false, false));
    EXPECT_EQ(peer.baud_, 9600);
    EXPECT_EQ(peer.parity_, 'E');
    EXPECT_EQ(peer.data_, 7);
    EXPECT_EQ(peer.stop_, 1);  // "1.5" reads as a whole number
    m.Dial("5551234");         // before the init string has finished: the dial waits for it
    loop.ArmDeadline(60000, [&] { m.CloseWindow(); });
    loop.RunUntilIdle();
    Check();
    ASSERT_EQ(m.results.size(), 1u);
    EXPECT_TRUE(m.results[0].connected);
    EXPECT_EQ(owner.finished, 1);
    // The terminal's text went to modem.log when the window closed.
    std::ifstream log(dir.File("modem.log"));
    std::stringstream ss;
    ss << log.rdbuf();
    EXPECT_EQ(ss.str(), "OK\r\nOK\nCONNECT 2400\r\n");
}

TEST_F(ModemFixture, TildesPauseBeforeTheNextCharacter) {
    settings.WriteString(Setting::ModemInitString, "AT~~Z!~");
    peer.Expect("AT").Expect("Z\r");
    TTestModem m(ctx, view, &owner, false);
    uint32_t start = clock.TickCount();
    ASSERT_TRUE(m.OpenPort("COM1:", false, false, false));
    EXPECT_EQ(peer.Written(), "AT");
    m.Dial("1");
    peer.Expect("ATDT1\r").Feed("CONNECT\r");
    loop.RunUntilIdle();
    Check();
    ASSERT_EQ(m.results.size(), 1u);
    // Two seconds before "Z", one more after it, then the dial.
    EXPECT_GE(TicksElapsed(start, m.results[0].tick), 3000u);
    EXPECT_LT(TicksElapsed(start, m.results[0].tick), 3200u);
}

TEST_F(ModemFixture, BusyRedialsThenFails) {
    settings.WriteString(Setting::ModemInitString, "");
    settings.WriteInt(Setting::RedialCount, 2);
    for (int i = 0; i < 3; ++i) {
        peer.Expect("ATDT42\r").Feed("BUSBUSY\r\n");
        if (i < 2) peer.Expect("\r");
    }
    TTestModem m(ctx, view, &owner, false);
    uint32_t start = clock.TickCount();
    ASSERT_TRUE(m.OpenPort("COM1:2400,N,8,1", false, false, false));
    m.Dial("42");
    loop.RunUntilIdle();
    Check();
    ASSERT_EQ(m.results.size(), 1u);
    EXPECT_FALSE(m.results[0].connected);
    uint32_t took = TicksElapsed(start, m.results[0].tick);
    EXPECT_GE(took, 10000u);  // three dials, 5 s apart
    EXPECT_LT(took, 10500u);
}

TEST_F(ModemFixture, NoDialtoneAndSilenceFail) {
    settings.WriteString(Setting::ModemInitString, "|");
    peer.Expect("\r").Feed("OK\r").Expect("ATDT7\r").Feed("NO DIALTONE\r\n");
    TTestModem m(ctx, view, &owner, false);
    ASSERT_TRUE(m.OpenPort("COM1:", false, false, false));
    m.Dial("7");
    loop.RunUntilIdle();
    Check();
    ASSERT_EQ(m.results.size(), 1u);
    EXPECT_FALSE(m.results[0].connected);

    // A modem that never answers the init string: a dial failure after 8 s.
    TScriptedPort quiet(clock, 60000);
    port = std::make_shared<TModemTestPort>(quiet, clock);
    TTestModem m2(ctx, view, &owner, false);
    uint32_t start = clock.TickCount();
    ASSERT_TRUE(m2.OpenPort("COM1:", false, false, false));
    loop.RunUntilIdle();
    ASSERT_EQ(m2.results.size(), 1u);
    EXPECT_FALSE(m2.results[0].connected);
    EXPECT_GE(TicksElapsed(start, m2.results[0].tick), 8000u);
}

TEST_F(ModemFixture, HangupSteps) {
    settings.WriteString(Setting::ModemInitString, "");
    peer.Expect("ATDT9\r").Feed("CONNECT\r\n");
    peer.Silence(3900).Expect("+++").Feed("OK\r\n").Expect("ATH0\r").Feed("NO CARRIER\r\n");
    TTestModem m(ctx, view, &owner, false);
    m.closeOnResult = false;
    ASSERT_TRUE(m.OpenPort("COM1:", false, false, false));
    m.Dial("9");
    bool done = false;
    uint32_t start = 0, end = 0;
    std::function<void()> once = [&] {
        if (m.State() != CommState::Online) {
            loop.ArmDeadline(10, once);
            return;
        }
        start = clock.TickCount();
        m.StartHangup([&] {
            done = true;
            end = clock.TickCount();
            m.CloseWindow();
        });
    };
    loop.ArmDeadline(10, once);
    loop.RunUntilIdle();
    Check();
    EXPECT_TRUE(done);
    EXPECT_GE(TicksElapsed(start, end), 4000u);  // the guard time before "+++"
    EXPECT_LT(TicksElapsed(start, end), 5000u);
    EXPECT_EQ(peer.Line(LineId::Dtr, -1), 0);
}

TEST_F(ModemFixture, TypingOnlyWhileOnlineAndCarrierLoss) {
    settings.WriteString(Setting::ModemInitString, "");
    peer.Expect("ATDT5\r").Silence(100).Feed("CONNECT\r\n").Expect("x");
    port->dropCarrierWhenDone = true;
    TTestModem m(ctx, view, &owner, false);
    m.closeOnResult = false;
    ASSERT_TRUE(m.OpenPort("COM1:", false, false, false));
    m.Dial("5");
    m.TypeChar('q');  // dialing: not sent
    bool typed = false;
    // Deadlines (not posted tasks) so that the loop still waits on the line between checks.
    std::function<void()> watch = [&] {
        if (m.State() == CommState::Online && !typed) {
            typed = true;
            m.TypeChar('x');
        }
        if (m.carrierLost > 0) {
            m.CloseWindow();
            return;
        }
        loop.ArmDeadline(10, watch);
    };
    loop.ArmDeadline(10, watch);
    loop.RunUntilIdle();
    Check();
    EXPECT_EQ(m.carrierLost, 1);
    EXPECT_EQ(peer.Written(), "ATDT5\rx");
}

TEST_F(ModemFixture, PortErrors) {
    struct Case {
        int16_t code;
        const char* text;
    } cases[] = {
        {CommError::NotAvailable, "Invalid Port Name"},
        {CommError::InUse, "The Port is in use by another application"},
        {CommError::BadBaud, "Specified Baud rate is unsupported"},
        {CommError::Failed, "The default parameters are in error"},
    };
    for (const auto& c : cases) {
        port->SetLastError(c.code);
        box.shown.clear();
        TTestModem m(ctx, view, &owner, false);
        EXPECT_FALSE(m.OpenPort("COM1:", false, false, false));
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, c.text);
        EXPECT_EQ(box.shown[0].caption, "Cannot open port");
        // Unattended: only the beep.
        box.shown.clear();
        TTestModem quiet(ctx, view, &owner, true);
        EXPECT_FALSE(quiet.OpenPort("COM1:", false, false, false));
        EXPECT_TRUE(box.shown.empty());
    }
}

// A real port whose device is not there: the message names the device and the cause; the owner
// hears of it as a fault that also names the port (tarnel prints it).
TEST_F(ModemFixture, PortThatCannotBeOpenedIsNamedWithItsCause) {
    const std::string device = dir.File("ttyUSB9");
    settings.Profile().WriteString("Ports", "COM2", device);
    ctx.portFactory = nullptr;
    TTestModem m(ctx, view, &owner, false);
    EXPECT_FALSE(m.OpenPort("COM2:9600,N,8,1", false, false, false));
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Invalid Port Name\r\n\r\n" + device + ": no such device.");
    EXPECT_EQ(box.shown[0].caption, "Cannot open port");
    box.shown.clear();
    TTestModem quiet(ctx, view, &owner, true);
    EXPECT_FALSE(quiet.OpenPort("COM2:9600,N,8,1", false, false, false));
    EXPECT_TRUE(box.shown.empty());
    ASSERT_EQ(owner.faults.size(), 2u);
    EXPECT_EQ(owner.faults[1].kind, CallFaultKind::PortFailed);
    EXPECT_EQ(owner.faults[1].text,
              "Cannot open port: Invalid Port Name: COM2 (" + device + "): no such device.");
}

}  // namespace
}  // namespace tarnel::test
