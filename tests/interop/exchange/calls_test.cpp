// `tarnel fetch` and `tarnel deliver` against `tarnel host` over a pseudo-terminal, with the
// example scripts: fetching by text capture and by each protocol, delivering an Out Box for two
// services, failed and refused calls, carrier loss, redial, abort, an oversize letter, and
// scripts that use the pattern slots, CreateCC and a time-out state to the full. The
// results are checked on the files, read back through the core.
#include <signal.h>

#include <cstdio>
#include <sstream>

#include "callfixture.h"

namespace tarnel::test {
namespace {

const char* kFirst = "From: ann@example\nSubject: First letter\n\nHello, Ann here.\n";
// No format line matches; the marker text also opens a line of the letter itself.
const char* kSecond = "Nothing to match here.\n--- end of quote\nStill the letter.\n";
const char* kThird = "From: carol@example\nSubject: Third\n\nBye for now.\n";

class Calls : public TCallFixture {};

struct Style {
    const char* service;
    const char* script;
};

void PrintTo(const Style& s, std::ostream* os) {
    *os << s.service;
}

class FetchByStyle : public TCallFixture, public ::testing::WithParamInterface<Style> {};

TEST_P(FetchByStyle, ThreeLettersWithSenderAndSubjectFromTheFormatLines) {
    const Style& s = GetParam();
    ExampleScript(s.script);
    Services({{s.service, s.script}});
    Mailbox("mail0001.txt", kFirst);
    Mailbox("mail0002.txt", kSecond);
    Mailbox("mail0003.txt", kThird);
    StartHost();
    TToolRun run = Tool("fetch", {"--all"});
    ASSERT_EQ(run.status, 0) << run.err << HostLog();
    EXPECT_NE(run.err.find("3 letter(s) received"), std::string::npos) << run.err;

    auto in = InBox();
    ASSERT_EQ(in.size(), 3u) << run.err;
    struct Want {
        const char* from;
        const char* subject;
        const char* body;
    };
    const Want want[] = {{"ann@example", "First letter", "Hello, Ann here."},
                         {"Nobody", "<No Subject>", "--- end of quote\r\nStill the letter."},
                         {"carol@example", "Third", "Bye for now."}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(in[i].status, LetterStatus::Received) << i;
        EXPECT_EQ(in[i].from, want[i].from) << i;
        EXPECT_EQ(in[i].name, want[i].from) << i;
        EXPECT_EQ(in[i].subject, want[i].subject) << i;
        EXPECT_NE(in[i].text.find(want[i].body), std::string::npos) << i << ": " << in[i].text;
        // A text capture is cut at the last marker line: the host's menu after it is gone.
        EXPECT_EQ(in[i].text.find("Main board"), std::string::npos) << i << ": " << in[i].text;
    }
    EXPECT_FALSE(fs::exists(Data("mail.tmp")));
    EXPECT_TRUE(fs::exists(Data("modem.log")));
    EXPECT_EQ(HostCount("call connected"), 1);
}

INSTANTIATE_TEST_SUITE_P(Styles, FetchByStyle,
                         ::testing::Values(Style{"Text", "host-ascii.scr"},
                                           Style{"XMODEM", "host-xmodem.scr"},
                                           Style{"YMODEM", "host-ymodem.scr"},
                                           Style{"ZMODEM", "host-zmodem.scr"},
                                           Style{"Kermit", "host-kermit.scr"}),
                         [](const auto& info) { return std::string(info.param.service); });

// The profile's Kermit section of the service called comes before the one for every service,
// and another service's section is not used: our answer to the host's Send-Init, as the call's
// session file recorded it, offers the service's own packet length, window and streaming.
TEST_F(Calls, KermitFetchOffersTheServicesOwnKermitSettings) {
    ExampleScript("host-kermit.scr");
    Services({{"Kermit", "host-kermit.scr"}});
    Mailbox("mail0001.txt", kFirst);
    Settings(
        "[Kermit]\nPacketLength=200\nStreaming=0\n[Kermit Kermit]\nPacketLength=1000\n"
        "Window=5\nStreaming=1\n[Kermit Other]\nPacketLength=3000\nWindow=9\n");
    StartHost();
    TToolRun run = Tool("fetch", {"--all"});
    ASSERT_EQ(run.status, 0) << run.err << HostLog();
    ASSERT_EQ(InBox().size(), 1u) << run.err;
    std::string dump;
    if (FILE* f = ::popen((tool_ + " dump " + Data("modem.ses")).c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            dump.append(buf, n);
        ::pclose(f);
    }
    // The first packet we sent is the acknowledgement of the Send-Init: SOH, length, sequence,
    // "Y", then the parameters (the dump shows SOH as \x01).
    std::string ack;
    std::istringstream lines(dump);
    for (std::string line; ack.empty() && std::getline(lines, line);) {
        size_t q = line.find(" sent ") != std::string::npos ? line.find("\"\\x01") : line.npos;
        if (q != line.npos && line.size() > q + 7 && line[q + 7] == 'Y') ack = line.substr(q + 8);
    }
    ASSERT_GT(ack.size(), 18u) << dump;
    auto unchar = [](char c) { return c - 32; };
    EXPECT_EQ(unchar(ack[10]), 5) << ack;                            // window
    EXPECT_EQ(unchar(ack[11]) * 95 + unchar(ack[12]), 1000) << ack;  // long packets
    EXPECT_TRUE(unchar(ack[17]) & 0x08) << ack;                      // streaming offered
}

// Several files in one receive: each is filed as a letter of its own, none overwrites another.
class FetchBatch : public TCallFixture, public ::testing::WithParamInterface<Style> {};

TEST_P(FetchBatch, EveryFileOfABatchIsFiled) {
    const Style& s = GetParam();
    std::ifstream in(std::string(TARNEL_SOURCE_DIR) + "/examples/scripts/" + s.script);
    std::stringstream text;
    text << in.rdbuf();
    // The host's "A P" sends every waiting letter in one batch.
    Script(s.script,
           std::regex_replace(text.str(), std::regex("Transmit 'D([YZ])'"), "Transmit 'A$1'"));
    Services({{s.service, s.script}});
    Mailbox("mail0001.txt", kFirst);
    Mailbox("mail0002.txt", kSecond);
    Mailbox("mail0003.txt", kThird);
    tmp_.Write("data/mail0001.txt", "an oversize copy");
    StartHost();
    TToolRun run = Tool("fetch", {s.service});
    ASSERT_EQ(run.status, 0) << run.err << HostLog();
    EXPECT_EQ(HostCount("transfer (3 letters) done"), 1) << HostLog();
    auto box = InBox();
    ASSERT_EQ(box.size(), 3u) << run.err << ModemLogTail();
    // Received together, they list in no particular order.
    std::sort(box.begin(), box.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
    const char* from[] = {"Nobody", "ann@example", "carol@example"};
    const char* body[] = {"Still the letter.", "Hello, Ann here.", "Bye for now."};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(box[i].from, from[i]) << i;
        EXPECT_NE(box[i].text.find(body[i]), std::string::npos) << i << ": " << box[i].text;
    }
    EXPECT_EQ(tmp_.Read("data/mail0001.txt"), "an oversize copy");
    EXPECT_FALSE(fs::exists(Data("mail0002.txt")));
    EXPECT_FALSE(fs::exists(Data("mail.tmp")));
    EXPECT_TRUE(fs::is_empty(Data("incoming")));
}

INSTANTIATE_TEST_SUITE_P(Protocols, FetchBatch,
                         ::testing::Values(Style{"YMODEM", "host-ymodem.scr"},
                                           Style{"ZMODEM", "host-zmodem.scr"}),
                         [](const auto& info) { return std::string(info.param.service); });

TEST_F(Calls, DeliverOutBoxForTwoServicesInTwoCalls) {
    ExampleScript("host-ascii.scr");
    ExampleScript("host-zmodem.scr");
    Services({{"Text", "host-ascii.scr"}, {"Zed", "host-zmodem.scr"}});
    OutBox({{"bob@example", "By text", "Line one\r\n\r\nLine three\r\n", "Text"},
            {"carol@example", "By ZMODEM", "Zed line\r\n", "Zed", "ann@example.org",
             "bartholomew.longname.of.the.clan@example.org", "cecilia.longername@example.org"},
            {"dave@example", "Text again", "Another\r\n", "Text"}});
    StartHost();
    TToolRun run = Tool("deliver");
    ASSERT_EQ(run.status, 0) << run.err << HostLog();
    EXPECT_EQ(HostCount("call connected"), 2) << HostLog();
    // The first service's bundle goes first.
    EXPECT_LT(run.err.find("Dialing Text"), run.err.find("Dialing Zed")) << run.err;

    EXPECT_TRUE(OutBoxLetters().empty());
    auto in = InBox();
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(Count(in, LetterStatus::Sent), 3u);

    auto got = Delivered();
    ASSERT_EQ(got.size(), 3u);
    // Text uploads keep an empty line as a line of one blank.
    EXPECT_EQ(got[0], "To: bob@example\nSubject: By text\n\nLine one\n \nLine three\n");
    EXPECT_EQ(got[1], "To: dave@example\nSubject: Text again\n\nAnother\n");
    // The copies go out in lines of at most 60 characters, each but the last ending in a comma.
    EXPECT_EQ(
        got[2],
        "To: carol@example\nCc: ann@example.org,bartholomew.longname.of.the.clan@example.org,\n"
        "Cc: cecilia.longername@example.org\nSubject: By ZMODEM\n\nZed line\r\n");
}

// Calls that never get as far as the host: the letter stays in the Out Box as New.
struct DialFailure {
    const char* name;
    std::vector<std::string> host;
    const char* settings;
};

void PrintTo(const DialFailure& d, std::ostream* os) {
    *os << d.name;
}

class DialFailures : public TCallFixture, public ::testing::WithParamInterface<DialFailure> {};

TEST_P(DialFailures, LeaveTheLetterInTheOutBox) {
    ExampleScript("host-zmodem.scr");
    Services({{"Zed", "host-zmodem.scr"}});
    OutBox({{"bob@example", "Stays", "Text\r\n", "Zed"}});
    Settings(GetParam().settings);
    StartHost(GetParam().host);
    TToolRun run = Tool("deliver", {}, 60000);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("1 call(s) failed"), std::string::npos) << run.err;
    EXPECT_LT(run.seconds, 15);
    EXPECT_TRUE(InBox().empty());
    auto out = OutBoxLetters();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].status, LetterStatus::New);
    EXPECT_EQ(out[0].subject, "Stays");
    EXPECT_EQ(HostCount("call connected"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dial, DialFailures,
    ::testing::Values(DialFailure{"NoDialtone", {"--no-dialtone"}, ""},
                      DialFailure{"NoAnswer", {"--no-answer"}, ""},
                      DialFailure{"BusyWithoutRedial", {"--busy", "1"}, "RedialCount=0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Calls, BusyTwiceWithRedialCountTwoConnectsOnTheThirdDial) {
    ExampleScript("host-zmodem.scr");
    Services({{"Zed", "host-zmodem.scr"}});
    Mailbox("mail0001.txt", kFirst);
    Settings("RedialCount=2\n");
    StartHost({"--busy", "2"});
    TToolRun run = Tool("fetch", {"Zed"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Two redials, 5 seconds apart.
    EXPECT_GE(run.seconds, 10);
    ASSERT_EQ(InBox().size(), 1u);
    EXPECT_EQ(HostCount("call connected"), 1);
}

// The host hangs up while the script waits for its next prompt; the line closes, so the carrier
// detect goes off as on a serial line.
const char* kWaitScript = R"(Begin Login
    When 'login: ' Goto User
    Timeout 20 Goto Done
End
;
Begin User
    Transmit $USERNAME
    Cr
    Caption 'waiting'
    When 'never sent' Goto Done
    Timeout 20 Goto Done
%s
End
;
Begin Lost
    Caption 'carrier lost'
    Exit
End
;
Begin Done
    Exit
End
)";

TEST_F(Calls, CarrierLossWithAndWithoutACarrierLossState) {
    for (bool handled : {false, true}) {
        SCOPED_TRACE(handled ? "with CarrierLoss" : "without");
        char text[1024];
        std::snprintf(text, sizeof text, kWaitScript,
                      handled ? "    CarrierLoss Goto Lost" : "    NextIndex");
        Script("wait.scr", text);
        Services({{"Waiter", "wait.scr"}});
        // The banner is 29 bytes; the drop comes in the password prompt.
        StartHost({"--drop-after", "35", "--hangup-closes"});
        TToolRun run = Tool("fetch", {"Waiter"}, 60000);
        StopHost();
        EXPECT_LT(run.seconds, 10) << "the drop, not a time-out, ended the call";
        EXPECT_NE(run.err.find("Waiter: waiting"), std::string::npos) << run.err;
        if (handled) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.err.find("Waiter: carrier lost"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("1 call(s) failed"), std::string::npos) << run.err;
        }
    }
}

TEST_F(Calls, CarrierLossDuringADeliveryReturnsTheLettersAsNew) {
    ExampleScript("host-ascii.scr");
    Services({{"Text", "host-ascii.scr"}});
    OutBox({{"bob@example", "One", "First\r\n", "Text"},
            {"carol@example", "Two", "Second\r\n", "Text"}});
    // Banner, password prompt, welcome and menu take about 100 bytes: the drop comes while
    // the host asks for the receiver of the first letter.
    StartHost({"--drop-after", "105", "--hangup-closes"});
    TToolRun run = Tool("deliver", {}, 60000);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_LT(run.seconds, 15);
    EXPECT_TRUE(InBox().empty());
    auto out = OutBoxLetters();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(Count(out, LetterStatus::New), 2u);
    EXPECT_TRUE(Delivered().empty());
}

TEST_F(Calls, AbortMidTransferEndsTheCallAndKeepsNothingHalfDone) {
    ExampleScript("host-zmodem.scr");
    Services({{"Zed", "host-zmodem.scr"}, {"Zed2", "host-zmodem.scr"}});
    // About 40 seconds of line time at 19,200 bit/s.
    Mailbox("mail0001.txt", std::string(75000, 'x') + "\n");
    StartHost({"--speed", "19200"});
    TToolRun run = Tool("fetch", {"--all"}, 60000, [&](TPtyPeer& peer) {
        ASSERT_TRUE(HostSays("logged in", 15000)) << HostLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        peer.Kill(SIGINT);
    });
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_LT(run.seconds, 20);
    EXPECT_TRUE(InBox().empty());
    EXPECT_FALSE(fs::exists(Data("mail.tmp")));
    // The menu abort ends the whole run: the second service is not called.
    EXPECT_EQ(HostCount("call connected"), 1) << HostLog();
}

TEST_F(Calls, OversizeLetterKeepsItsStartAndACopyOfTheWhole) {
    ExampleScript("host-zmodem.scr");
    Services({{"Zed", "host-zmodem.scr"}});
    std::string body = "From: big@example\nSubject: Big\n\n";
    for (int i = 0; body.size() < 70000; ++i)
        body += "Line " + std::to_string(i) + " of a long letter.\n";
    Mailbox("mail0001.txt", body);
    StartHost();
    TToolRun run = Tool("fetch", {"Zed"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto in = InBox();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].from, "big@example");
    EXPECT_EQ(in[0].subject, "Big");
    EXPECT_NE(in[0].text.find("saved in the file mail0001.txt"), std::string::npos)
        << in[0].text.substr(0, 400);
    EXPECT_LT(in[0].text.size(), 11000u);
    EXPECT_NE(in[0].text.find("Line 0 of a long letter."), std::string::npos);
    // The copy holds the whole text.
    std::string copy = tmp_.Read("data/mail0001.txt");
    EXPECT_GT(copy.size(), 70000u);
    std::string last = body.substr(body.rfind("Line "));
    last.pop_back();
    EXPECT_NE(copy.find(last), std::string::npos) << last;
    EXPECT_FALSE(fs::exists(Data("mail.tmp")));
}

// A fetch killed in the middle of a paced ZMODEM download keeps its partial file; the next fetch
// first files the text a crash left in mail.tmp and keeps aside what it cannot read, then resumes
// the download and files the letter exactly as the host sent it. The oversize copy that shares
// the host's file name is never touched.
TEST_F(Calls, KilledDownloadIsResumedAndLeftoversAreFiled) {
    ExampleScript("host-zmodem.scr");
    Services({{"Zed", "host-zmodem.scr"}});
    std::string body = "From: slow@example\nSubject: Paced\n\n";
    for (int i = 0; body.size() < 16000; ++i)
        body += "Line " + std::to_string(i) + " of a paced letter.\n";
    Mailbox("mail0001.txt", body);
    tmp_.Write("data/mail0001.txt", "an oversize copy");
    StartHost({"--speed", "19200"});
    const std::string partial = Data("incoming/0001.part");
    TToolRun killed = Tool("fetch", {"Zed"}, 60000, [&](TPtyPeer& peer) {
        for (int i = 0; i < 3000; ++i) {
            std::error_code ec;
            if (fs::file_size(partial, ec) > 2000 && !ec) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        peer.Kill(SIGKILL);
    });
    ASSERT_TRUE(fs::exists(partial)) << killed.err << ModemLogTail();
    ASSERT_LT(fs::file_size(partial), body.size());
    // What a crash just before filing leaves, and a file nobody can read as a letter.
    tmp_.Write("data/mail.tmp", "From: early@example\r\nSubject: Left\r\n\r\nleft behind\r\n");
    tmp_.Write("data/incoming/junk", "junk");

    TToolRun run = Tool("fetch", {"Zed"});
    ASSERT_EQ(run.status, 0) << run.err << HostLog();
    auto in = InBox();
    ASSERT_EQ(in.size(), 2u) << run.err;
    EXPECT_EQ(in[0].from, "early@example");
    EXPECT_EQ(in[0].text, "From: early@example\r\nSubject: Left\r\n\r\nleft behind\r\n");
    EXPECT_EQ(in[1].from, "slow@example");
    EXPECT_EQ(in[1].text, std::regex_replace(body, std::regex("\n"), "\r\n"));
    EXPECT_EQ(tmp_.Read("data/mail0001.txt"), "an oversize copy");
    EXPECT_EQ(tmp_.Read("data/mail0002.txt"), "junk");
    EXPECT_NE(run.err.find("mail0002.txt"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(Data("mail.tmp")));
}

// Scripts that push the interpreter to its limits over a real call. Each logs in as far as the
// password prompt (a delivery goes on to the menu) and names the way it went in its caption.
struct ScriptCase {
    const char* name;
    const char* command;  // "fetch" or "deliver"
    const char* states;   // the script after its Login state
    const char* caption;  // a caption the call must show
    const char* never;    // a caption it must not show ("" for none)
    double minSeconds;    // the call lasts at least this long
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

const char* kLoginState = R"(Begin Login
    When 'login: ' Goto User
    Timeout 10 Goto Done
End
;
Begin Done
    Exit
End
;
)";

const ScriptCase kScriptCases[] = {
    // Eleven patterns wait at once; the twelfth ("pass", which would match first) is skipped.
    {"TwelfthWhenPattern", "fetch", R"(Begin User
    Transmit $USERNAME
    Cr
    When 'zz1' Goto Done
    When 'zz2' Goto Done
    When 'zz3' Goto Done
    When 'zz4' Goto Done
    When 'zz5' Goto Done
    When 'zz6' Goto Done
    When 'zz7' Goto Done
    When 'zz8' Goto Done
    When 'zz9' Goto Done
    When 'zz10' Goto Done
    When 'password: ' Goto Eleven
    When 'pass' Goto Twelve
    Timeout 10 Goto Done
End
;
Begin Eleven
    Caption 'eleventh pattern'
    Exit
End
;
Begin Twelve
    Caption 'twelfth pattern'
    Exit
End
)",
     "eleventh pattern", "twelfth pattern", 0},
    // Nothing that the state waits for comes: its time-out moves it on.
    {"TimeoutState", "fetch", R"(Begin User
    Transmit $USERNAME
    Cr
    When 'never sent' Goto Done
    Timeout 2 Goto Late
End
;
Begin Late
    Caption 'timed out'
    Exit
End
)",
     "timed out", "", 2.0},
    // The CC list goes out two addresses per line; checked on the delivered letter below.
    {"CreateCCInChunks", "deliver", R"(Begin User
    Transmit $USERNAME
    Cr
    When 'password: ' Goto Password
    Timeout 10 Goto Done
End
;
Begin Password
    Transmit $PASSWORD
    Cr
    When 'Command? ' Goto Deliver
    Timeout 10 Goto Done
End
;
Begin Deliver
    NewLetter
    Transmit 'S'
    Cr
    When 'To: ' Goto To
    Timeout 10 Goto Done
End
;
Begin To
    Transmit $LETTER.DEST.USERNAME
    Cr
    When 'Cc: ' Goto CC
    Timeout 10 Goto Done
End
;
Begin CC
    CreateCC 2 0 Delimiter ',;'
    Transmit $LETTER.CC
    Cr
    If LETTER.CC Then MoreCC
    When 'Subject: ' Goto Subject
    Timeout 10 Goto Done
End
;
Begin MoreCC
    When 'Cc: ' Goto CC
    Timeout 10 Goto Done
End
;
Begin Subject
    Transmit $LETTER.SUBJECT
    Cr
    When 'end it with the line' Goto Body
    Timeout 10 Goto Done
End
;
Begin Body
    Caption 'cc sent'
    Upload ASCII Then Marker Else Done
End
;
Begin Marker
    Transmit '--- end'
    Cr
    When 'Letter stored' Goto Sent
    Timeout 10 Goto Done
End
;
Begin Sent
    Confirm LETTER.SENT Successful
    Exit
End
)",
     "cc sent", "", 0},
};

class ScriptLimits : public TCallFixture, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptLimits, RunOverARealCall) {
    const ScriptCase& c = GetParam();
    Script("limits.scr", std::string(kLoginState) + c.states);
    Services({{"Limits", "limits.scr"}});
    const bool delivering = std::string(c.command) == "deliver";
    if (delivering)
        OutBox({{"bob@example", "With copies", "The letter.\r\n", "Limits", "ann@example",
                 "carol@example", "dave@example", "erin@example"}});
    StartHost();
    TToolRun run =
        Tool(c.command,
             delivering ? std::vector<std::string>{} : std::vector<std::string>{"Limits"}, 60000);
    StopHost();
    EXPECT_EQ(run.status, 0) << run.err << ModemLogTail();
    EXPECT_NE(run.err.find(std::string("Limits: ") + c.caption), std::string::npos) << run.err;
    if (*c.never) {
        EXPECT_EQ(run.err.find(c.never), std::string::npos) << run.err;
    }
    EXPECT_GE(run.seconds, c.minSeconds);
    EXPECT_LT(run.seconds, c.minSeconds + 8) << "no time-out but the script's own";
    if (delivering) {
        auto delivered = Delivered();
        ASSERT_EQ(delivered.size(), 1u) << HostLog();
        EXPECT_EQ(delivered[0],
                  "To: bob@example\nCc: ann@example,carol@example;\n"
                  "Cc: dave@example,erin@example\nSubject: With copies\n\nThe letter.\n");
        EXPECT_TRUE(OutBoxLetters().empty());
        auto in = InBox();
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in[0].status, LetterStatus::Sent);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptLimits, ::testing::ValuesIn(kScriptCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnel::test
