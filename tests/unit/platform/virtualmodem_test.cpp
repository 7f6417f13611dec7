// The virtual modem against a host on a loopback socket: the Hayes dialogue, dialing, data both
// ways, the escape with its guard time (on a fake clock), hanging up, and the dial's failures.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/virtualmodem.h"
#include "support/fakeclock.h"

namespace tarnel::test {
namespace {

// A socket bound to a free loopback port; listening unless told otherwise.
struct TLoopbackHost {
    // The port in the address stays zero, which lets the system pick a free one; getsockname then
    // reads back which it was. Without listen() the port is taken but connections to it are
    // refused, which the dial-failure test relies on.
    explicit TLoopbackHost(bool listening = true, int backlog = 4) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        if (listening) ::listen(fd, backlog);
    }
    ~TLoopbackHost() {
        if (peer >= 0) ::close(peer);
        ::close(fd);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
    // Gives up after two seconds, so a modem that does not connect fails the test instead of
    // hanging it.
    bool Accept() {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) != 1) return false;
        peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        return peer >= 0;
    }
    // The assertion ends only this function, which must return void for it; a test that calls Send
    // goes on after a failure.
    void Send(const std::string& s) const {
        ASSERT_EQ(::send(peer, s.data(), s.size(), 0), static_cast<ssize_t>(s.size()));
    }
    // What the caller sent, until `n` bytes came or the connection ended (-1 in `eof`).
    std::string Take(size_t n, bool* eof = nullptr) const {
        std::string out;
        while (out.size() < n) {
            pollfd p{peer, POLLIN, 0};
            if (::poll(&p, 1, 2000) != 1) break;
            char buf[4096];
            // Asks for no more than is still wanted, so later bytes stay in the socket for the
            // next Take.
            ssize_t r = ::recv(peer, buf, std::min(sizeof buf, n - out.size()), 0);
            // Only an end or error of the connection sets `eof`. A timeout leaves it alone, so
            // tests can tell a closed call from a silent one.
            if (r <= 0) {
                if (eof) *eof = true;
                break;
            }
            out.append(buf, static_cast<size_t>(r));
        }
        return out;
    }
    int fd = -1, peer = -1;
    int port = 0;
};

class VirtualModemTest : public ::testing::Test {
  protected:
    // Opens through the public factory, which hands back a TComm, and moves the ownership into
    // modem_ under its real type. Tests that loop call this again and again: the new modem is
    // opened before reset() destroys the previous one.
    void Open(const std::string& device) {
        std::unique_ptr<TComm> comm;
        ASSERT_EQ(TVirtualModem::Open(device, comm, clock_), 0);
        modem_.reset(static_cast<TVirtualModem*>(comm.release()));
    }
    void Write(const std::string& s) {
        ASSERT_EQ(
            modem_->Write(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size())),
            static_cast<int>(s.size()));
    }
    // What the modem answers, read until it ends with `until` (or two seconds pass).
    std::string Answer(const std::string& until) {
        // The two seconds are real time, while the modem's own waits run on clock_ and move only
        // when a test advances it. Where a test expects no answer, the call takes the full two
        // seconds and returns whatever came.
        std::string out;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            modem_->WaitInput(10);
            uint8_t buf[512];
            int n = modem_->Read(buf, sizeof buf);
            out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
            // Compares only the end of what was read, so `until` must not turn up at the end of an
            // earlier piece of the answer.
            if (out.size() >= until.size() &&
                out.compare(out.size() - until.size(), until.size(), until) == 0)
                break;
        }
        return out;
    }
    std::string Say(const std::string& command, const std::string& until = "\r\nOK\r\n") {
        Write(command);
        return Answer(until);
    }
    bool Dcd() { return (modem_->ModemStatus() & TComm::MsDcd) != 0; }

    // Declared before modem_ and so destroyed after it, since the modem was opened with this
    // clock.
    TFakeClock clock_;
    std::unique_ptr<TVirtualModem> modem_;
};

// `answer` includes the echo of what was typed, up to and including the CR, followed by the result
// codes.
struct CommandCase {
    const char* name;
    std::string say;
    std::string answer;
};

// After ATE0, whose own line is still echoed, the next AT yields only its OK. "ATX\bZ" is carried
// out as ATZ although the echo shows every key, and S7? prints three digits, 005, before the OK.
TEST_F(VirtualModemTest, CommandModeDialogue) {
    const std::vector<CommandCase> cases = {
        {"init-string-echoed-and-ok", "AT&F\r", "AT&F\r\r\nOK\r\n"},
        {"several-commands-on-a-line", "AT&C1&D2 S0=0\r", "AT&C1&D2 S0=0\r\r\nOK\r\n"},
        {"text-before-at-is-ignored", "+++ATH0\r", "+++ATH0\r\r\nOK\r\n"},
        {"line-without-at-answers-nothing", "hello\r", "hello\r"},
        {"backspace-edits-the-line", "ATX\bZ\r", "ATX\bZ\r\r\nOK\r\n"},
        {"bad-ampersand-is-an-error", "AT&\r", "AT&\r\r\nERROR\r\n"},
        {"s7-read-back", "ATS7=5S7?\r", "ATS7=5S7?\r\r\n005\r\n\r\nOK\r\n"},
        {"resume-without-a-call", "ATO\r", "ATO\r\r\nNO CARRIER\r\n"},
        {"echo-off", "ATE0\rAT\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // None of the rows dials, so nothing has to answer at this address.
        Open("tcp://127.0.0.1:9");
        Write(c.say);
        // Waits for the entire expected text and not just for an OK, as the echo-off row has two
        // of them.
        EXPECT_EQ(Answer(c.answer), c.answer);
    }
}

TEST_F(VirtualModemTest, DialConnectsAndPassesEveryByteBothWays) {
    TLoopbackHost host;
    Open("tcp://" + host.Address());
    EXPECT_FALSE(Dcd());
    // The device already names a host, so the digits dialed do not matter: 5551234 still reaches
    // the loopback port.
    EXPECT_EQ(Say("ATDT5551234\r", "CONNECT 115200\r\n"), "ATDT5551234\r\r\nCONNECT 115200\r\n");
    ASSERT_TRUE(host.Accept());
    EXPECT_TRUE(Dcd());
    EXPECT_TRUE(modem_->GetEvents(TComm::EvRlsd) & TComm::EvRlsd);

    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // FF pairs and CR NUL LF are what a telnet coder would alter; on a tcp line they must pass as
    // they are.
    all += std::string("\xff\xff\r\0\n", 5);
    host.Send(all);
    // The last eight bytes, FD FE FF FF FF 0D 00 0A, occur only once, so reading cannot stop
    // early.
    EXPECT_EQ(Answer(all.substr(all.size() - 8)), all);
    Write(all);
    EXPECT_EQ(host.Take(all.size()), all);
}

TEST_F(VirtualModemTest, EscapeNeedsTheGuardTimeAndHangUpClosesTheConnection) {
    TLoopbackHost host;
    Open("tcp://" + host.Address());
    Say("ATD\r", "CONNECT 115200\r\n");
    ASSERT_TRUE(host.Accept());
    // "+++" right after data is data.
    Write("x+++");
    // The silence after the plus signs is long enough; what is missing is the silence before them,
    // because "x" came directly ahead.
    clock_.Advance(1500);
    EXPECT_EQ(host.Take(4), "x+++");
    EXPECT_EQ(Answer("OK\r\n"), "");
    // After a second of silence it is the escape, once another second has passed.
    clock_.Advance(1000);
    Write("+++");
    // One millisecond short of the guard time, so no OK may come yet; the single millisecond added
    // below completes it.
    clock_.Advance(999);
    EXPECT_EQ(Answer("OK\r\n"), "");
    clock_.Advance(1);
    EXPECT_EQ(Answer("OK\r\n"), "\r\nOK\r\n");
    EXPECT_TRUE(Dcd()) << "the escape keeps the call";
    EXPECT_EQ(Say("ATO\r", "CONNECT 115200\r\n"), "ATO\r\r\nCONNECT 115200\r\n");
    Write("y");
    // The plus signs were passed to the host as well, even though they worked as the escape, so it
    // reads "+++y".
    EXPECT_EQ(host.Take(4), "+++y");

    clock_.Advance(1000);
    Write("+++");
    clock_.Advance(1000);
    // Reads away the OK of the escape, which would otherwise end up in front of the answer to
    // ATH0.
    Answer("OK\r\n");
    EXPECT_EQ(Say("ATH0\r"), "ATH0\r\r\nOK\r\n");
    EXPECT_FALSE(Dcd());
    bool eof = false;
    // Asks for more than is left: the second "+++" is still unread, and only after it can the end
    // of the connection show.
    host.Take(100, &eof);
    EXPECT_TRUE(eof) << "ATH0 left the connection open";
}

TEST_F(VirtualModemTest, HostClosingIsACarrierLossAfterItsLastBytes) {
    TLoopbackHost host;
    Open("tcp://" + host.Address());
    Say("ATDT\r", "CONNECT 115200\r\n");
    ASSERT_TRUE(host.Accept());
    // Takes the events raised by connecting, so that the EvRlsd checked later belongs to the loss
    // of the carrier.
    modem_->GetEvents(0xFFFF);
    host.Send("bye");
    ::close(host.peer);
    // Keeps the destructor from closing the same descriptor number again, which could by then
    // belong to another socket.
    host.peer = -1;
    // The data already sent must come out before the result code, or the caller would lose the end
    // of the transfer.
    EXPECT_EQ(Answer("NO CARRIER\r\n"), "bye\r\nNO CARRIER\r\n");
    EXPECT_FALSE(Dcd());
    EXPECT_TRUE(modem_->GetEvents(TComm::EvRlsd) & TComm::EvRlsd);
    // Back in command mode.
    EXPECT_EQ(Say("AT\r"), "AT\r\r\nOK\r\n");
}

TEST_F(VirtualModemTest, DroppingDtrHangsUp) {
    TLoopbackHost host;
    Open("tcp://" + host.Address());
    Say("ATD\r", "CONNECT 115200\r\n");
    ASSERT_TRUE(host.Accept());
    // Dropping DTR ends the call at once from data mode, with no escape and no guard time.
    modem_->EscapeFunction(TComm::Escape::ClrDtr);
    EXPECT_FALSE(Dcd());
    bool eof = false;
    host.Take(100, &eof);
    EXPECT_TRUE(eof);
}

// The device gives no address, so the host and port come from the dialed text. The twelve opening
// bytes are four commands of three: WILL and DO for option 0, then WILL and DO for option 3.
TEST_F(VirtualModemTest, NumberNamesTheHostAndPortWhenItHasAColon) {
    TLoopbackHost host;
    Open("telnet://");
    EXPECT_EQ(Say("ATDT " + host.Address() + "\r", "CONNECT 115200\r\n"),
              "ATDT " + host.Address() + "\r\r\nCONNECT 115200\r\n");
    ASSERT_TRUE(host.Accept());
    // A telnet line opens with our offers: binary both ways and suppress-go-ahead.
    EXPECT_EQ(host.Take(12), std::string("\xff\xfb\x00\xff\xfd\x00\xff\xfb\x03\xff\xfd\x03", 12));
}

struct DialFailureCase {
    const char* name;
    std::string device;  // %s: a refusing address
    std::string number;
    // Looked for anywhere in the answer, so the wording around it is free; `result` must be the
    // very last line.
    std::string cause;
    std::string result;
};

TEST_F(VirtualModemTest, DialFailuresGiveTheCauseAndAResultCode) {
    // Stays bound for the whole test, so no other program can take the port and accept the call.
    TLoopbackHost refusing(false);
    const std::vector<DialFailureCase> cases = {
        {"refused-is-busy", "tcp://" + refusing.Address(), "", "Connection refused", "BUSY"},
        {"no-host-anywhere", "tcp://", "5551234", "no host and port to call", "NO CARRIER"},
        {"bad-port", "tcp://127.0.0.1:99999", "", "127.0.0.1:99999: ", "NO CARRIER"},
        {"tcp-without-port", "tcp://127.0.0.1", "", "no host and port to call", "NO CARRIER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.device);
        std::string answer = Say("ATDT" + c.number + "\r", c.result + "\r\n");
        EXPECT_NE(answer.find(c.cause), std::string::npos) << answer;
        // The 4 stands for the two CR LF pairs around the code: for BUSY the last eight characters
        // are compared.
        EXPECT_EQ(answer.substr(answer.size() - c.result.size() - 4), "\r\n" + c.result + "\r\n");
        EXPECT_FALSE(Dcd());
    }
}

// A host whose queue of connections is full drops our connection request: no answer, until the
// modem's wait (S7) runs out on the clock. A key pressed meanwhile abandons the dial.
TEST_F(VirtualModemTest, NoAnswerWithinS7IsNoCarrierAndAKeyAbandonsTheDial) {
    TLoopbackHost host(true, 0);
    std::vector<int> fillers;
    // Even a backlog of 0 leaves room for a connection on Linux, so several are started. They are
    // nonblocking, because those that find the queue full would otherwise hold up the test.
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(host.port));
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Kept open until the end, so that the queue stays full for both dials.
        fillers.push_back(fd);
    }
    ::usleep(50000);
    Open("tcp://" + host.Address());
    // One line sets the wait to ten seconds and dials; only the echo comes back, since the call is
    // still pending.
    EXPECT_EQ(Say("ATS7=10D\r", "ATS7=10D\r"), "ATS7=10D\r");
    EXPECT_EQ(Answer("\r\n"), "") << "the full queue answered after all";
    // Ten seconds on the modem's clock, exactly S7, without waiting for them in real time.
    clock_.Advance(10000);
    std::string answer = Answer("NO CARRIER\r\n");
    EXPECT_NE(answer.find("no answer within 10 seconds"), std::string::npos) << answer;
    // Fourteen characters: the ten of NO CARRIER and a CR LF on each side.
    EXPECT_EQ(answer.substr(answer.size() - 14), "\r\nNO CARRIER\r\n");

    Write("ATD\r");
    EXPECT_EQ(Answer("\r\n"), "ATD\r");
    Write("\r");
    // The key that abandons the dial is not echoed, and no cause is given: the answer is the bare
    // result code.
    EXPECT_EQ(Answer("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
    for (int fd : fillers)
        ::close(fd);
}

}  // namespace
}  // namespace tarnel::test
