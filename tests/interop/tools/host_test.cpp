// `tarnel host` driven over its pseudo-terminal with plain writes and reads, and by `tarnel
// receive` against the transfer programs on its side of the line.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/ptypeer.h"
#include "support/tempdir.h"

namespace tarnel::test {
namespace {

using Clock = std::chrono::steady_clock;
// SetUp writes this text to the mailbox and the YMODEM test compares the received file with it
// byte for byte, so a change here reaches both ends at once.
const char kFirstLetter[] = "From: ann@example\nSubject: first\n\nHello there.\n";

// Each test calls Start itself, because the host options differ, and then talks over the one
// descriptor fd_. Replies must be awaited in the order the host sends them, since Expect drops
// everything up to the match.
class HostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tool = std::getenv("TARNEL_TOOL");
        ASSERT_TRUE(tool) << "TARNEL_TOOL is not set";
        tool_ = tool;
        std::filesystem::create_directories(tmp_ / "mailbox");
        std::filesystem::create_directories(tmp_ / "delivered");
        tmp_.Write("mailbox/mail0001.txt", kFirstLetter);
        tmp_.Write("mailbox/mail0002.txt", "From: bob@example\nSubject: second\n\nBye.\n");
    }
    // Some tests also call this midway to put a new host in place of the old one. It leaves seen_
    // alone, so they clear that themselves; before the first Start it has nothing to close or
    // stop.
    void TearDown() override {
        if (fd_ >= 0) ::close(fd_);
        if (host_.Running()) {
            host_.Kill(SIGTERM);
            host_.Wait(5000);
        }
    }

    // The options in `extra` follow the standard ones. A failed ASSERT in this helper returns from
    // the helper only, and the test that called it goes on.
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {tool_,         "host",
                                         "--link",      tmp_ / "modem",
                                         "--mailbox",   tmp_ / "mailbox",
                                         "--delivered", tmp_ / "delivered",
                                         "--guard-ms",  "200"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(host_.Start(args, nullptr, tmp_.Path(), tmp_ / "host.err"));
        // The link appears some time after the process starts. It is polled for up to 2 s (200
        // times 10 ms), and if it never comes the open below fails the test.
        for (int i = 0; i < 200 && !std::filesystem::exists(tmp_ / "modem"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fd_ = ::open((tmp_ / "modem").c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd_, 0);
        // Raw mode is needed on this end: a terminal in its default mode holds input back until a
        // newline, so "login: " would never be read, and it would also echo and change carriage
        // returns.
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
    }

    void Send(const std::string& s) {
        ASSERT_EQ(::write(fd_, s.data(), s.size()), (ssize_t)s.size());
    }

    // Reads until `want` has arrived (answers everything read) or `ms` pass (answers it with
    // the marker "<timeout>" appended).
    std::string Expect(const std::string& want, int ms = 5000) {
        // With "CONNECT\r\nlogin: " in seen_, a wait for "CONNECT" answers just that word and
        // leaves "\r\nlogin: " for the next call. After a timeout nothing is removed, so a later
        // call can still match the same bytes.
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (seen_.find(want) != std::string::npos) {
                std::string out = seen_.substr(0, seen_.find(want) + want.size());
                seen_.erase(0, out.size());
                return out;
            }
            pollfd p{fd_, POLLIN, 0};
            // The short poll lets the loop look at the deadline about every 20 ms even when the
            // line is quiet.
            if (::poll(&p, 1, 20) > 0) {
                char buf[4096];
                ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0) seen_.append(buf, static_cast<size_t>(n));
            }
        }
        return seen_ + "<timeout>";
    }
    bool Got(const std::string& want, int ms = 5000) {
        return Expect(want, ms).find("<timeout>") == std::string::npos;
    }

    // `waiting` is the count the host announces after the password. Tests that have already taken
    // a letter must pass the new count, or the login counts as failed.
    void DialAndLogin(const std::string& waiting = "2 letters waiting") {
        Send("ATDT5551234\r");
        ASSERT_TRUE(Got("CONNECT"));
        ASSERT_TRUE(Got("login: "));
        Send("demo\r");
        ASSERT_TRUE(Got("password: "));
        Send("demo\r");
        ASSERT_TRUE(Got(waiting)) << waiting;
        ASSERT_TRUE(Got("Command? "));
    }
    void GoodBye() {
        Send("G\r");
        ASSERT_TRUE(Got("NO CARRIER"));
    }

    TTempDir tmp_;
    std::string tool_;
    TPtyPeer host_;
    int fd_ = -1;
    // Bytes read but not yet matched. They outlive a host, so an old "CONNECT" left here could
    // satisfy a wait meant for the next one.
    std::string seen_;
};

TEST_F(HostTest, ModemCommandsAnswerAndBadOnesAreErrors) {
    Start();
    for (const char* cmd : {"AT\r", "AT&F\r", "AT&C1&D2\r", "ATE1 V1 S0=0\r"}) {
        Send(cmd);
        // The line breaks around OK are part of the match, so an echoed command cannot be taken
        // for the answer.
        EXPECT_TRUE(Got("\r\nOK\r\n")) << cmd;
    }
    Send("AT#\r");
    EXPECT_TRUE(Got("\r\nERROR\r\n"));
    // No call has been dialled yet, so there is none to go back to. In the next test the same
    // command answers CONNECT, because a call is up.
    Send("ATO\r");
    EXPECT_TRUE(Got("NO CARRIER"));
}

TEST_F(HostTest, CaptureALetterThenEscapeAndHangUp) {
    Start();
    DialAndLogin();
    Send("R\r");
    ASSERT_TRUE(Got("Press Enter"));
    Send("\r");
    std::string text = Expect("--- end\r\n");
    EXPECT_NE(text.find("Subject: first\r\n\r\nHello there.\r\n"), std::string::npos) << text;
    ASSERT_TRUE(Got("Command? "));
    // Guard time, "+++", guard time: back in command mode with the call up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Send("+++");
    ASSERT_TRUE(Got("\r\nOK\r\n", 2000));
    Send("ATO\r");
    ASSERT_TRUE(Got("CONNECT"));
    // The pause must be longer than the 200 ms guard time that Start sets, because the ATO line
    // was sent only just before. The silence after the plus signs comes from waiting for the
    // answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Send("+++");
    ASSERT_TRUE(Got("OK", 2000));
    Send("ATH0\r");
    ASSERT_TRUE(Got("OK"));
    Send("ATDT1\r");
    EXPECT_TRUE(Got("CONNECT")) << "a new call after the hang-up";
}

TEST_F(HostTest, PlusSignsInsideDataDoNotEscape) {
    Start();
    DialAndLogin();
    Send("S\r");
    ASSERT_TRUE(Got("To: "));
    Send("ann@example\r");
    ASSERT_TRUE(Got("Cc: "));
    Send("\r");
    ASSERT_TRUE(Got("Subject: "));
    Send("plus signs\r");
    ASSERT_TRUE(Got("--- end\r\n"));
    // Plus signs stand both inside a line and alone on one, but everything goes out in a single
    // write, with no silence around them. The last line ends the letter and is not stored.
    Send("a+++b\r+++\r--- end\r");
    ASSERT_TRUE(Got("Letter stored"));
    EXPECT_EQ(tmp_.Read("delivered/letter0001.txt"),
              "To: ann@example\nSubject: plus signs\n\na+++b\n+++\n");
}

// A real host hands a letter out once; --keep hands the same letters out on every call.
TEST_F(HostTest, ALetterIsHandedOutOnceUnlessKept) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "--keep" : "once");
        // The first pass has moved both letters to .read, so the second needs a new mailbox as
        // well as a new host. SetUp writes the two letters again.
        if (keep) {
            TearDown();
            fd_ = -1;
            seen_.clear();
            std::filesystem::remove_all(tmp_ / "mailbox");
            SetUp();
        }
        Start(keep ? std::vector<std::string>{"--keep"} : std::vector<std::string>{});
        DialAndLogin();
        Send("R\r");
        ASSERT_TRUE(Got("Letter 1 of 2. Press Enter"));
        Send("\r");
        ASSERT_TRUE(Got("Subject: first"));
        ASSERT_TRUE(Got("Command? "));
        GoodBye();
        DialAndLogin(keep ? "2 letters waiting" : "1 letter waiting");
        // The Enter goes out without waiting for the "Press Enter" prompt, so the host must cope
        // with input typed ahead.
        Send("R\r");
        Send("\r");
        ASSERT_TRUE(Got(keep ? "Subject: first" : "Subject: second"));
        ASSERT_TRUE(Got("Command? "));
        if (!keep) {
            Send("R\r");
            EXPECT_TRUE(Got("No new messages"));
        }
        GoodBye();
        EXPECT_EQ(std::filesystem::exists(tmp_ / "mailbox/mail0001.txt"), keep);
        if (!keep) {
            EXPECT_TRUE(std::filesystem::exists(tmp_ / "mailbox/.read/mail0002.txt"));
        }
    }
}

TEST_F(HostTest, CcLinesGoIntoTheStoredLetterAndALineEndingInACommaAsksForMore) {
    Start();
    DialAndLogin();
    Send("S\r");
    ASSERT_TRUE(Got("To: "));
    Send("ann@example\r");
    ASSERT_TRUE(Got("Cc: "));
    // The comma at the end brings a second Cc prompt. The line after it has no comma, so Subject
    // follows, and its two trailing spaces are missing from the stored letter.
    Send("bob@example,carol@example,\r");
    ASSERT_TRUE(Got("Cc: "));
    Send("dave@example  \r");
    ASSERT_TRUE(Got("Subject: "));
    Send("copies\r");
    ASSERT_TRUE(Got("--- end\r\n"));
    Send("Text.\r--- end\r");
    ASSERT_TRUE(Got("Letter stored"));
    EXPECT_EQ(tmp_.Read("delivered/letter0001.txt"),
              "To: ann@example\nCc: bob@example,carol@example,\nCc: dave@example\n"
              "Subject: copies\n\nText.\n");
}

TEST_F(HostTest, WrongPasswordThreeTimesHangsUp) {
    Start();
    Send("ATDT5551234\r");
    for (int i = 0; i < 3; ++i) {
        // Only the first round insists on the login prompt. Later rounds go on without it, though
        // Got still waits up to 5 s for it.
        ASSERT_TRUE(Got("login: ") || i > 0);
        Send("demo\r");
        ASSERT_TRUE(Got("password: "));
        Send("wrong\r");
        ASSERT_TRUE(Got("Login incorrect"));
    }
    EXPECT_TRUE(Got("NO CARRIER"));
}

TEST_F(HostTest, GoodbyeDropsCarrierAndClosingThePortEndsTheCall) {
    Start();
    DialAndLogin();
    Send("G\r");
    EXPECT_TRUE(Got("Goodbye\r\n"));
    EXPECT_TRUE(Got("NO CARRIER"));
    Send("ATDT1\r");
    ASSERT_TRUE(Got("CONNECT"));
    ::close(fd_);
    // Until the port is open again there is nothing for TearDown to close, even if the test stops
    // here.
    fd_ = -1;
    // Gives the host time to notice the close before the port is opened again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fd_ = ::open((tmp_ / "modem").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd_, 0);
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
    Send("AT\r");
    EXPECT_TRUE(Got("OK")) << "the modem is back in command mode after the close";
}

struct DialFault {
    std::vector<std::string> options;
    std::vector<std::string> results;  // what successive dials answer
};

TEST_F(HostTest, DialFaults) {
    // With "--busy 2" the first two dials answer BUSY and the third connects. The second NO
    // DIALTONE shows that this fault does not go away after one dial.
    const DialFault cases[] = {
        {{"--busy", "2"}, {"BUSY", "BUSY", "CONNECT"}},
        {{"--no-dialtone"}, {"NO DIALTONE", "NO DIALTONE"}},
        {{"--no-answer"}, {"NO CARRIER"}},
    };
    for (const auto& c : cases) {
        TearDown();
        seen_.clear();
        Start(c.options);
        for (const auto& want : c.results) {
            Send("ATDT5551234\r");
            std::string got = Expect("\r\n" + want + "\r\n", 4000);
            EXPECT_EQ(got.find("<timeout>"), std::string::npos) << c.options[0] << ": " << got;
        }
    }
}

TEST_F(HostTest, LineFaults) {
    // Carrier drop after a number of bytes.
    Start({"--drop-after", "20"});
    Send("ATDT1\r");
    std::string got = Expect("NO CARRIER");
    ASSERT_EQ(got.find("<timeout>"), std::string::npos) << got;
    // The 20 bytes run out before the login prompt, so it must not be in what arrived ahead of NO
    // CARRIER.
    EXPECT_EQ(got.find("login: "), std::string::npos) << "the banner was cut at 20 bytes";

    // A host that never prompts.
    TearDown();
    seen_.clear();
    Start({"--silent"});
    Send("ATDT1\r");
    ASSERT_TRUE(Got("CONNECT"));
    // Here the timeout is the pass, so this line takes the full 700 ms on a good run.
    EXPECT_FALSE(Got("login", 700));

    // Garbage: more bytes arrive than the host's banner holds, and the login prompt is still there
    // to find eventually (one stray byte per 5).
    TearDown();
    seen_.clear();
    Start({"--garbage-every", "5"});
    Send("ATDT1\r");
    ASSERT_TRUE(Got("CONNECT"));
    // "zzz" is not expected; the call simply collects what arrives in 800 ms. With a stray byte
    // after every few, the 16 characters of the banner's name cannot arrive unbroken.
    got = Expect("zzz", 800);
    EXPECT_EQ(got.find("Tarnel demo host"), std::string::npos) << got;
}

TEST_F(HostTest, SpeedPacesWhatTheHostSendsAtTheLineRate) {
    // A letter read as text takes its line time: not less (the pacing holds) and not much more
    // (a host that wakes a little late must catch up with the line, not lose the time for good).
    struct Case {
        const char* speed;
        // A lower limit: whole lines are added until it is reached. The 32 bytes of header are
        // below 40, so the small letter gets one line of 65 and has 97.
        size_t letterBytes;
    } cases[] = {{"2400", 40}, {"115200", 20 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        TearDown();
        seen_.clear();
        std::string text = "From: ann@example\nSubject: big\n\n";
        while (text.size() < c.letterBytes)
            text += "A line of the letter that is long enough to count for something.\n";
        // Puts the first letter back after the earlier pass took it. The second letter is never
        // read here, so the login still announces two.
        tmp_.Write("mailbox/mail0001.txt", text);
        Start({"--speed", c.speed});
        DialAndLogin();
        Send("R\r");
        ASSERT_TRUE(Got("Press Enter"));
        auto start = Clock::now();
        Send("\r");
        std::string got = Expect("Command? ", 20000);
        ASSERT_EQ(got.find("<timeout>"), std::string::npos);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Ten bits go over the line for each byte, counting start and stop bits. At 2400, 120
        // bytes take 0.5 s, and the checks below accept 0.45 to 0.85 s; the fixed 0.1 s matters
        // mainly for short times.
        double lineTime = static_cast<double>(got.size()) * 10.0 / std::atof(c.speed);
        EXPECT_GT(seconds, 0.9 * lineTime) << got.size() << " bytes";
        EXPECT_LT(seconds, 1.5 * lineTime + 0.1) << got.size() << " bytes";
    }
}

TEST_F(HostTest, YmodemDownloadWithLrzsz) {
    for (const char* p : {"sb", "rb"})
        if (TPtyPeer::FindProgram(p).empty()) GTEST_SKIP() << "lrzsz is not installed";
    Start();
    DialAndLogin();
    Send("DY\r");
    ASSERT_TRUE(Got("by YMODEM\r\n"));
    // Our own end stays open (closing it would hang up); `tarnel receive` opens the device too.
    std::filesystem::create_directories(tmp_ / "got");
    // Two processes now have the device open and either could take the incoming bytes. The test
    // must not call Expect or Got until the receiver has ended, or it would steal parts of the
    // transfer.
    TPtyPeer rx;
    ASSERT_TRUE(
        rx.Start({tool_, "receive", "--protocol", "ymodem", "--binary", "--port", tmp_ / "modem"},
                 nullptr, tmp_ / "got", tmp_ / "rx.err"));
    EXPECT_EQ(rx.Wait(30000), 0) << ReadFileBytes(tmp_ / "rx.err");
    EXPECT_EQ(tmp_.Read("got/mail0001.txt"), kFirstLetter);
    // The prompt after the transfer may have gone to `tarnel receive`; ask again.
    Send("\r");
    EXPECT_TRUE(Got("Command? ", 5000));
    // Downloaded whole: the letter is not handed out again.
    EXPECT_EQ(tmp_.Read("mailbox/.read/mail0001.txt"), kFirstLetter);
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "mailbox/mail0001.txt"));
}

}  // namespace
}  // namespace tarnel::test
