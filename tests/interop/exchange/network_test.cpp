// Calls to a host on the network: `tarnel fetch` and `tarnel deliver` with the unchanged example
// scripts against `tarnel host --listen 127.0.0.1:0`, through a port whose device is a telnet://
// or tcp:// address (the virtual modem). Letters hold runs of 0xFF, which telnet must double on
// the wire and undouble again. Then the dial's failures: a refused connection is BUSY and no
// answer is NO CARRIER, each with its cause in modem.log.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "callfixture.h"

namespace tarnel::test {
namespace {

const std::string kFfLetter =
    "From: ann@example\nSubject: Runs\n\nBinary \xff\xff\xff\xff runs \xff.\n";
const char* kPlainLetter = "From: carol@example\nSubject: Plain\n\nBye for now.\n";

class NetworkCalls : public TCallFixture {
  protected:
    // Starts the host on a free loopback port; answers its address.
    std::string StartNetHost(bool telnet, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--listen", "127.0.0.1:0"};
        if (telnet) args.push_back("--telnet");
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> all = {
            tool_, "host", "--mailbox", tmp_ / "mailbox", "--delivered", tmp_ / "delivered"};
        all.insert(all.end(), args.begin(), args.end());
        EXPECT_TRUE(host_.Start(all, nullptr, tmp_.Path(), tmp_ / "host.err"));
        EXPECT_TRUE(HostSays("listening on ", 5000)) << HostLog();
        std::string log = HostLog();
        size_t at = log.find("listening on ") + 13;
        return log.substr(at, log.find(' ', at) - at);
    }
    void Port(const std::string& device, const std::string& main = "") {
        std::ofstream(Data("tarnelmail.ini"))
            << "[Ports]\nCOM1=" << device << "\n[TarnelMail]\nAlwaysFetch=0\n"
            << main;
    }
};

struct NetCase {
    const char* name;
    bool telnet;
    const char* script;
    bool ffRuns;  // text capture takes lines of text, so only the protocols carry the 0xFF runs
};

void PrintTo(const NetCase& c, std::ostream* os) {
    *os << c.name;
}

class FetchOverNetwork : public NetworkCalls, public ::testing::WithParamInterface<NetCase> {};

// One letter per call: the example scripts send their next command as soon as a transfer ends,
// which can reach the host's transfer program before it has exited (then the script times out
// and says goodbye); one letter keeps that out of what this test checks.
TEST_P(FetchOverNetwork, ALetterWithTheExampleScript) {
    const NetCase& c = GetParam();
    ExampleScript(c.script, true);
    Services({{"Net", c.script}});
    Mailbox("mail0001.txt", c.ffRuns ? kFfLetter : kPlainLetter);
    std::string at = StartNetHost(c.telnet);
    Port(std::string(c.telnet ? "telnet://" : "tcp://") + at);
    TToolRun run = Tool("fetch", {"--all"}, 90000);
    ASSERT_EQ(run.status, 0) << run.err << HostLog() << ModemLogTail();
    EXPECT_NE(run.err.find("1 letter(s) received"), std::string::npos) << run.err;
    auto in = InBox();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].from, c.ffRuns ? "ann@example" : "carol@example");
    EXPECT_EQ(in[0].subject, c.ffRuns ? "Runs" : "Plain");
    const char* body = c.ffRuns ? "Binary \xff\xff\xff\xff runs \xff." : "Bye for now.";
    EXPECT_NE(in[0].text.find(body), std::string::npos) << in[0].text;
    EXPECT_FALSE(fs::exists(Data("mail.tmp")));
    EXPECT_NE(tmp_.Read("data/modem.log").find("CONNECT 115200"), std::string::npos);
    EXPECT_EQ(HostCount("call connected"), 1);
}

INSTANTIATE_TEST_SUITE_P(Net, FetchOverNetwork,
                         ::testing::Values(NetCase{"TelnetText", true, "host-ascii.scr", false},
                                           NetCase{"TelnetXMODEM", true, "host-xmodem.scr", true},
                                           NetCase{"TelnetYMODEM", true, "host-ymodem.scr", true},
                                           NetCase{"TelnetZMODEM", true, "host-zmodem.scr", true},
                                           NetCase{"TelnetKermit", true, "host-kermit.scr", true},
                                           NetCase{"TcpZMODEM", false, "host-zmodem.scr", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetworkCalls, DeliverByEveryProtocolOverTelnet) {
    const char* scripts[] = {"host-ascii.scr", "host-xmodem.scr", "host-ymodem.scr",
                             "host-zmodem.scr", "host-kermit.scr"};
    std::vector<std::pair<std::string, std::string>> services;
    std::vector<std::vector<std::string>> letters;
    for (const char* s : scripts) {
        ExampleScript(s);
        services.push_back({s, s});
        letters.push_back({"bob@example", std::string("By ") + s, "Line \xff\xff one\r\n", s});
    }
    Services(services);
    OutBox(letters);
    Port("telnet://" + StartNetHost(true));
    TToolRun run = Tool("deliver", {}, 120000);
    ASSERT_EQ(run.status, 0) << run.err << HostLog() << ModemLogTail();
    EXPECT_TRUE(OutBoxLetters().empty());
    EXPECT_EQ(Count(InBox(), LetterStatus::Sent), 5u);
    auto got = Delivered();
    ASSERT_EQ(got.size(), 5u);
    for (const auto& text : got)
        EXPECT_NE(text.find("Line \xff\xff one"), std::string::npos) << text;
}

// A connection request that nobody takes: the listen queue of this socket is full.
struct TFullHost {
    TFullHost() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        ::listen(fd, 0);
        for (int i = 0; i < 4; ++i) {
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers.push_back(c);
        }
    }
    ~TFullHost() {
        for (int c : fillers)
            ::close(c);
        ::close(fd);
    }
    int fd = -1, port = 0;
    std::vector<int> fillers;
};

TEST_F(NetworkCalls, RefusedIsBusyAndNoAnswerIsNoCarrierWithTheCauseInTheLog) {
    ExampleScript("host-zmodem.scr");
    Services({{"Zed", "host-zmodem.scr"}});
    OutBox({{"bob@example", "Stays", "Text\r\n", "Zed"}});
    int closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(closed, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(closed, reinterpret_cast<sockaddr*>(&a), &len);
    TFullHost full;
    struct Row {
        const char* name;
        std::string device;
        const char* result;
        const char* cause;
    } rows[] = {
        {"refused", "tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), "BUSY",
         "Connection refused"},
        {"no-answer", "telnet://127.0.0.1:" + std::to_string(full.port), "NO CARRIER",
         "no answer within 2 seconds"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Port(r.device, "RedialCount=0\nModemInitString=ATZ|ATS7=2|\n");
        TToolRun run = Tool("deliver", {}, 60000);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("1 call(s) failed"), std::string::npos) << run.err;
        EXPECT_LT(run.seconds, 15);
        std::string log = tmp_.Read("data/modem.log");
        EXPECT_NE(log.find(r.cause), std::string::npos) << log;
        EXPECT_NE(log.find(r.result), std::string::npos) << log;
        auto out = OutBoxLetters();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].status, LetterStatus::New);
    }
    ::close(closed);
}

// The host drops the connection in the middle of a ZMODEM download: the call ends within the
// script's time-outs and nothing is filed half.
TEST_F(NetworkCalls, ConnectionDroppedMidTransferFilesNothingHalf) {
    ExampleScript("host-zmodem.scr", true);
    Services({{"Zed", "host-zmodem.scr"}});
    Mailbox("mail0001.txt", "From: ann@example\nSubject: Big\n\n" + std::string(60000, 'x') + "\n");
    Port("telnet://" + StartNetHost(true, {"--drop-in-transfer", "20000"}));
    TToolRun run = Tool("fetch", {"--all"}, 60000);
    EXPECT_LT(run.seconds, 30) << run.err;
    EXPECT_TRUE(InBox().empty()) << run.err;
    EXPECT_FALSE(fs::exists(Data("mail.tmp")));
    EXPECT_NE(HostLog().find("carrier dropped"), std::string::npos) << HostLog();
}

}  // namespace
}  // namespace tarnel::test
