// The script interpreter over a scripted host on a direct line, with a fake clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include <fstream>
#include <sstream>

#include "exchange/exchangefile.h"
#include "exchange/scriptwindow.h"
#include "harness.h"
#include "platform/settings.h"
#include "store/letterfile.h"
#include "support/fakeeventloop.h"
#include "support/mailfixture.h"
#include "support/recordingmessagebox.h"
#include "support/tempdir.h"

namespace tarnel::test {
namespace {

// Drives TScriptWindow against a scripted host and checks the bytes exchanged, the results handed
// to the owner and the files left in a temporary directory. A test queues the host's side with
// Feed, Expect and Silence; Run then compiles a script, starts the call and turns the event loop
// until it is idle. The fixture's context points the window at the fake loop, clock and port, so a
// timeout passes in fake time. The ExchangeFile tests at the end call the text helpers directly,
// without a call.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct ScriptFixture : ::testing::Test {
    // Has to stay ahead of loop and host: members are initialised in declaration order, and both
    // are built from the clock. In the same way dir must come before settings, whose profile lies
    // in it.
    TFakeClock clock;
    TFakeEventLoop loop{clock};
    TScriptedPort host{clock, 10 * 60 * 1000};
    TTempDir dir;
    TSettings settings{TProfile(dir.File("t.ini"))};
    TRecordingMessageBox box;
    TRecordingView view;
    TRecordingOwner owner;
    TMailWorld world;
    std::shared_ptr<TModemTestPort> port;
    TCallContext ctx;

    void SetUp() override {
        port = std::make_shared<TModemTestPort>(host, clock);
        ctx.loop = &loop;
        ctx.clock = &clock;
        ctx.box = &box;
        ctx.settings = &settings;
        ctx.dataDirectory = dir.Path();
        ctx.refs = &world.refs;
        // Reads port when it is called, not when it is set, so a test can put another port in the
        // member between two runs, as the carrier test does.
        ctx.portFactory = [this](int) { return port; };
        TInfoServ& s = *world.alpha;
        s.SetNumber(TInfoServ::kConnect, 0);  // direct line
        s.SetText(TInfoServ::kUsername, "joe");
        s.SetText(TInfoServ::kPassword, "secret");
    }
    // Runs `script` to its end; returns the window for inspection.
    std::unique_ptr<TScriptWindow> Run(const std::string& script, bool fetching = true,
                                       const std::vector<TLetterHandle*>* letters = nullptr,
                                       bool unattended = false) {
        auto w = std::make_unique<TScriptWindow>(ctx, view, &owner, unattended);
        w->UseScript(CompileText(script));
        EXPECT_TRUE(w->StartCall(*world.alpha, letters, fetching));
        loop.RunUntilIdle();
        // The loop being idle is not enough: a script still waiting in a state would leave the
        // window running, and the test fails here.
        EXPECT_FALSE(w->Running());
        EXPECT_TRUE(w->Closed());
        return w;
    }
    // Run does not look at the host's side, so a test that cares about the full dialogue calls
    // this after it. Each recorded mismatch becomes a failure of its own, and none hides the next.
    void Check() {
        EXPECT_TRUE(host.ScriptDone());
        for (const auto& f : host.Failures())
            ADD_FAILURE() << f;
    }
};

// The path is Start, Login, Pass, Read, then Got or Missed by the outcome of the download; Got
// ends through Quit, as does a Start that times out. The Format lines ahead of the first Begin say
// how the name, address and subject are picked out of the captured text.
const char* kFetchScript = R"(Format
From: $NAME$<$UID$>
Subject: $SUBJECT$\n
Endformat
;
Begin Start
    When 'login:' Goto Login
    Timeout 30 Goto Quit
End
;
Begin Login
    Transmit $USERNAME
    Cr
    When 'Password:' Goto Pass
End
;
Begin Pass
    Transmit (3) $PASSWORD
    Cr
    When '>' Goto Read
End
;
Begin Read
    Transmit 'R'
    Cr
    Download ASCII '--- end' Then Got Else Missed
End
;
Begin Got
    Confirm LETTER.RECEIVED Successful
    Transmit 'D'
    Cr
    When 'deleted' Goto Quit
End
;
Begin Missed
    Confirm LETTER.RECEIVED Unsuccessful
    Exit
End
;
Begin Quit
    Transmit 'G'
    Cr
    Exit
End
)";

TEST_F(ScriptFixture, FetchByCaptureWithFormatLines) {
    // The password is "secret", but Transmit (3) sends its first three characters, so the host
    // expects "sec".
    host.Feed("Welcome\r\nlogin: ").Expect("joe\r").Feed("Password: ").Expect("sec\r");
    host.Feed("> ").Expect("R\r");
    host.Feed("From: Ann Smith <ann@host>\r\nSubject: Hi there\r\n\r\nBody\r\n--- end\r\n> ");
    host.Silence(6000).Expect("D\r").Feed("deleted\r\n").Expect("G\r");
    Run(kFetchScript);
    Check();
    ASSERT_EQ(owner.results.size(), 1u);
    const auto& r = owner.results[0];
    EXPECT_EQ(r.code, CallResult::Received);
    ASSERT_TRUE(r.letter);
    EXPECT_EQ(r.letter->Status(), LetterStatus::Received);
    EXPECT_EQ(r.letter->Addresses().Address(0), "ann@host");
    // The format takes the name up to the '<', so the blank before it belongs to the name and is
    // kept.
    EXPECT_EQ(r.letter->Addresses().DisplayName(0), "Ann Smith ");
    EXPECT_EQ(r.letter->Subject(), "Hi there");
    // The header lines stay in the text although the fields were read from them. The marker line
    // and the prompt after it are cut off.
    EXPECT_EQ(r.letter->Text(), "From: Ann Smith <ann@host>\r\nSubject: Hi there\r\n\r\nBody\r\n");
    EXPECT_FALSE(TExchangeFile(dir.File("mail.tmp")).Exists());
    EXPECT_EQ(owner.finished, 1);
    // rfind with position 0 matches at the very start or not at all, so this is a prefix test. The
    // log runs from "login: " straight on to "Password: ": it holds what the host sent, not what
    // the script typed.
    EXPECT_EQ(ReadFile(dir.File("modem.log")).rfind("Welcome\r\nlogin: Password: > ", 0), 0u);
}

TEST_F(ScriptFixture, CapturedLetterWithoutMatchingLinesAndOwnerThatCannotStore) {
    owner.store = false;  // the In Box cannot take it: the text is kept as mail0001.txt
    owner.filingError = ENOSPC;
    host.Feed("login: ").Expect("joe\r").Feed("Password: ").Expect("sec\r").Feed(">");
    // No marker line comes this time, so it is the quiet after the text that ends the download,
    // and the script still goes on to Got.
    host.Expect("R\r").Feed("just text\r\n").Silence(6000).Expect("D\r").Feed("deleted");
    host.Expect("G\r");
    Run(kFetchScript);
    Check();
    ASSERT_EQ(owner.results.size(), 1u);
    auto& l = *owner.results[0].letter;
    // "just text" fits neither Format line, so the name and address fall back to "Nobody" and the
    // subject to its placeholder.
    EXPECT_EQ(l.Addresses().Address(0), "Nobody");
    EXPECT_EQ(l.Addresses().DisplayName(0), "Nobody");
    EXPECT_EQ(l.Subject(), "<No Subject>");
    EXPECT_EQ(ReadFile(dir.File("mail0001.txt")), "just text\r\n");
    // Reported as it happened, with the cause and where the letter is.
    ASSERT_EQ(owner.faults.size(), 1u);
    EXPECT_EQ(owner.faults[0].kind, CallFaultKind::WriteFailed);
    EXPECT_EQ(owner.faults[0].text,
              world.alpha->GetName() +
                  ": no space left on the device while filing a letter; it is kept as " +
                  dir.File("mail0001.txt"));
}

// The service's password never reaches modem.log, however the host's echo of it is cut into
// reads; the log is the user's alone.
struct EchoCase {
    // Becomes the last part of the test's name, so it must be unique here and hold no blanks or
    // dashes.
    const char* name;
    std::vector<std::string> reads;
    const char* log;
};

struct PasswordEcho : ScriptFixture, ::testing::WithParamInterface<EchoCase> {};

TEST_P(PasswordEcho, IsMaskedInTheLog) {
    const EchoCase& c = GetParam();
    for (size_t i = 0; i < c.reads.size(); ++i) {
        // Keeps the pieces apart in time; without the pause the split cases could arrive as one
        // read and test nothing new.
        if (i > 0) host.Silence(200);
        host.Feed(c.reads[i]);
    }
    // The last read of each case ends in "ok", so the script exits only when the whole echo has
    // been taken in.
    Run("Begin Start\n    When 'ok' Goto Done\nEnd\nBegin Done\n    Exit\nEnd\n");
    // The mask is as long as the password. In "xs" + "ecret ok" the first read ends in a lone "s",
    // which may not be logged as it is, since the next read makes it part of the password. "secre"
    // followed by a blank is no match and stays readable.
    EXPECT_EQ(ReadFile(dir.File("modem.log")), c.log);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("modem.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, PasswordEcho,
    ::testing::Values(
        EchoCase{"InOneRead", {"password: secret\r\nok"}, "password: ******\r\nok"},
        EchoCase{"SplitOverTwoReads", {"password: sec", "ret\r\nok"}, "password: ******\r\nok"},
        EchoCase{"SplitAfterOneByte", {"xs", "ecret ok"}, "x****** ok"},
        EchoCase{"TwiceAndANearMiss", {"secret secre secret ok"}, "****** secre ****** ok"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptFixture, DeliveryWalksTheLettersAndSendsCcInChunks) {
    TLetterFile bundle("b", dir.File("bndl0.dat"), world.refs, nullptr);
    auto one = world.Letter(100, "dest@one", "First", world.alpha);
    for (int i = 0; i < 4; ++i)
        one->SetEntry(2 + i, "cc" + std::to_string(i), std::nullopt, world.alpha, nullptr);
    one->SetText("line\r\n\r\nafter\r\n");
    bundle.Add(one);
    bundle.Add(world.Letter(200, "dest@two", "Second", world.alpha));
    std::vector<TLetterHandle*> handles = {&bundle.HandleAt(0), &bundle.HandleAt(1)};
    // A true If leaves its state at once, so "If TRUE Then Text" after another If serves as its
    // else branch. Cc goes back to itself until no copies are left, and Sent returns to Letter
    // while there are more letters.
    const char* script = R"(Begin Start
    If MORE_LETTERS Then Letter
    Exit
End
;
Begin Letter
    NewLetter
    NextIndex
    Transmit $INDEX
    Transmit $LETTER.DEST.USERNAME
    Cr
    If LETTER.CC Then Cc
    If TRUE Then Text
End
;
Begin Cc
    CreateCC 2 0 Delimiter ',;'
    Transmit $LETTER.CC
    Cr
    If LETTER.CC Then Cc
    If TRUE Then Text
End
;
Begin Text
    Upload ASCII StripLF Then Sent Else Failed
End
;
Begin Sent
    Confirm LETTER.SENT Successful
    If MORE_LETTERS Then Letter
    Exit
End
;
Begin Failed
    Confirm LETTER.SENT Unsuccessful
    Exit
End
)";
    // NextIndex has made the index 1, sent directly before the address. The four copies go two at
    // a time: "cc0,cc1" ends in ';' because more follow, "cc2,cc3" has no such ending.
    host.Expect("1dest@one\r").Expect("cc0,cc1;\r").Expect("cc2,cc3\r");
    host.Expect("line\r \rafter\r").Silence(3000);  // an empty line goes as one space
    // The second letter has no copies, so its text comes right after its address.
    host.Expect("2dest@two\r").Expect("Text of Second\r").Silence(3000);
    auto w = Run(script, false, &handles);
    Check();
    ASSERT_EQ(owner.results.size(), 2u);
    EXPECT_EQ(owner.results[0].code, CallResult::Sent);
    // Results carry the caller's own handle pointers, in the order the letters were passed in.
    EXPECT_EQ(owner.results[0].handle, handles[0]);
    EXPECT_EQ(owner.results[1].handle, handles[1]);
    EXPECT_EQ(w->Index(), 2);
    EXPECT_FALSE(TExchangeFile(dir.File("mail.tmp")).Exists());
}

TEST_F(ScriptFixture, StateRules) {
    // If TRUE as first command: nothing after it runs and nothing is armed. Twelve patterns:
    // the twelfth is skipped with a warning, the eleventh works.
    std::string script =
        "Begin Start\n    If TRUE Then Many\n    Transmit 'never'\n"
        "    When 'x' Goto Out\nEnd\n;\nBegin Many\n";
    // The '!' closes each pattern: "p1!" is not found inside "p11!", while a bare "p1" would be.
    for (int i = 1; i <= 12; ++i)
        script += "    When 'p" + std::to_string(i) + "!' Goto P" + std::to_string(i) + "\n";
    script += "End\n;\n";
    for (int i = 1; i <= 12; ++i)
        script += "Begin P" + std::to_string(i) + "\n    Transmit 'got" + std::to_string(i) +
                  "'\n    Timeout 2 Goto Out\nEnd\n;\n";
    script += "Begin Out\n    Transmit 'bye'\n    Exit\nEnd\n";
    // "x" would lead to Out if the When in Start were armed, and "p12!" would answer "got12" if
    // the twelfth pattern were. Only "p11!" may act. The 1900 of silence is just short of the
    // two-second timeout that then leads to Out.
    host.Feed("x p12! p11!").Expect("got11").Silence(1900).Expect("bye");
    uint32_t start = clock.TickCount();
    Run(script);
    Check();
    EXPECT_EQ(host.Written(), "got11bye");
    EXPECT_GE(TicksElapsed(start, clock.TickCount()), 2000u);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Out of Pattern Space");
    EXPECT_EQ(box.shown[0].caption, "Warning:");
}

TEST_F(ScriptFixture, CarrierLossWithAndWithoutHandler) {
    const char* withHandler =
        "Begin Start\n    When 'never' Goto Start\n    CarrierLoss Goto Lost\nEnd\n;\n"
        "Begin Lost\n    Transmit 'lost'\n    Exit\nEnd\n";
    // The carrier goes once the host has nothing left to play, so "hello" is sent first. The
    // pattern 'never' does not come, which leaves the loss as the way out of Start.
    port->dropCarrierWhenDone = true;
    host.Feed("hello");
    Run(withHandler);
    EXPECT_EQ(host.Written(), "lost");
    // A loss the script handles itself is no early end: the owner gets no result, so the count of
    // one further down belongs to the second call alone.
    EXPECT_TRUE(owner.results.empty());

    TScriptedPort host2(clock, 60000);
    port = std::make_shared<TModemTestPort>(host2, clock);
    port->dropCarrierWhenDone = true;
    host2.Feed("hello");
    Run("Begin Start\n    When 'never' Goto Start\nEnd\n");
    ASSERT_EQ(owner.results.size(), 1u);
    EXPECT_EQ(owner.results[0].code, CallResult::EndedEarly);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Unexpected loss of carrier, modem offline");
}

TEST_F(ScriptFixture, AbortEndsAScriptThatWaitsForever) {
    // Built by hand because Run would not give the window back until the loop is idle, and Cancel
    // has to be posted before that.
    auto w = std::make_unique<TScriptWindow>(ctx, view, &owner, true);
    w->UseScript(CompileText("Begin Start\n    If TRUE Then Start\nEnd\n"));
    // The script jumps to itself without end, so this task gets its turn only if the script gives
    // way to the loop between jumps. Otherwise the test would hang.
    loop.Post([&] { w->Cancel(); });
    ASSERT_TRUE(w->StartCall(*world.alpha, nullptr, true));
    loop.RunUntilIdle();
    EXPECT_TRUE(w->Closed());
    ASSERT_EQ(owner.results.size(), 1u);
    EXPECT_EQ(owner.results[0].code, CallResult::EndedEarly);
    EXPECT_TRUE(box.shown.empty());
}

TEST(ExchangeFile, FormatMatching) {
    // A null field means that the match must leave that field without a value, which is not the
    // same as an empty one.
    struct Case {
        const char* format;
        const char* line;
        const char* name;
        const char* uid;
        const char* subject;
    } cases[] = {
        {"From: $NAME$<$UID$>", "From:   Bob  Jones <bob@x>", "Bob  Jones ", "bob@x", nullptr},
        {"Subject: $SUBJECT$\\n", "Subject:  \tHello $ world", nullptr, nullptr, "Hello $ world"},
        {"To: $UID$,", "From: a,", nullptr, nullptr, nullptr},       // abandoned at "T"
        {"By $UID$;", "By nobody here", nullptr, nullptr, nullptr},  // no delimiter: missing
        {"Cost $5 $UID$;", "Cost 5 me;", nullptr, "me", nullptr},    // "$5 $" names no field
    };
    for (const auto& c : cases) {
        TReceivedFields f;
        // A blank in the format takes a run of blanks or tabs in the line, while blanks inside a
        // value are kept: "From:   Bob  Jones <" gives "Bob  Jones ".
        TExchangeFile::MatchFormat(c.format, c.line, f);
        auto eq = [](const std::optional<std::string>& v, const char* want) {
            return want ? v == std::string(want) : !v.has_value();
        };
        EXPECT_TRUE(eq(f.name, c.name)) << c.format << " name=" << f.name.value_or("-");
        EXPECT_TRUE(eq(f.uid, c.uid)) << c.format << " uid=" << f.uid.value_or("-");
        EXPECT_TRUE(eq(f.subject, c.subject)) << c.format;
    }
}

TEST(ExchangeFile, UploadFormAndMarkerCut) {
    // Each empty line becomes one blank, so the receiver does not see an empty line. The doubled
    // carriage return after "b" shrinks to one. In the calls below, the first flag drops carriage
    // returns and the second drops line feeds.
    EXPECT_EQ(TExchangeFile::UploadForm("\r\na\r\n\r\nb\r\r\n", false, false),
              " \r\na\r\n \r\nb\r\n");
    EXPECT_EQ(TExchangeFile::UploadForm("a\r\n\r\n", false, true), "a\r \r");
    EXPECT_EQ(TExchangeFile::UploadForm("a\r\nb", true, false), "a\nb");

    TTempDir dir;
    TExchangeFile f(dir.File("mail.tmp"));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is cut.
    std::ofstream(f.Path()) << "text\r\nEND one\r\nmore\r\nEND two\r\ntail";
    // The last line with the marker counts: "END one" stays as text, while "END two" and all after
    // it go.
    EXPECT_TRUE(f.CutAtMarker("END"));
    EXPECT_EQ(ReadFile(f.Path()), "text\r\nEND one\r\nmore\r\n");
    EXPECT_FALSE(f.CutAtMarker("nothing"));
}

}  // namespace
}  // namespace tarnel::test
