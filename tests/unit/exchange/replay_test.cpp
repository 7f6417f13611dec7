// Replaying a call: a small recorded fetch over a direct line, replayed with its own script and
// with scripts changed in the ways that make a call fail (a prompt pattern, a time-out, what is
// sent, the transfer), each stopping in the state where the two part ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cpp_all/xferresult.h"
#include "exchange/callreplay.h"
#include "exchange/sessionfile.h"
#include "support/tempdir.h"

namespace tarnel {
namespace {

// Replays a recorded call against a script and checks whether the two agree. The script below and
// the session built by Recording() describe the same download call, so they have to be changed
// together: state names, sent text and the transfer in one have their counterpart in the other.
// Replay() compiles and runs a script against the session, and the tests then read the result and
// the trace. Edited() derives the failing scripts from the good one, so each differs from the
// recording in a single place.
const std::string kScript =
    "Format\n"
    "From: $UID$\\n\n"
    "Subject: $SUBJECT$\\n\n"
    "Endformat\n"
    "Begin Login\n"
    "    When 'login: ' Goto User\n"
    "    Timeout 10 Goto Bye\n"
    "End\n"
    "Begin User\n"
    "    Transmit $USERNAME\n"
    "    Cr\n"
    "    When 'Menu> ' Goto Fetch\n"
    "    Timeout 10 Goto Bye\n"
    "End\n"
    "Begin Fetch\n"
    "    Transmit 'D'\n"
    "    Cr\n"
    "    Download ZMODEM Then Got Else Bye\n"
    "End\n"
    "Begin Got\n"
    "    Confirm LETTER.RECEIVED Successful\n"
    "    Exit\n"
    "End\n"
    "Begin Bye\n"
    "    Exit\n"
    "End\n";

// Builds the session record by record in call order, with times in milliseconds from the start of
// the call. Each state change carries the time of the input that caused it, as at 520 and 900.
TSessionFile Recording() {
    TSessionFile f;
    // The returned pointer leads into the vector, so it holds only until the next record is added;
    // fill in the extra fields before that.
    auto add = [&f](SessionRecordType type, uint32_t time, std::string bytes = {}) {
        TSessionRecord& r = f.records.emplace_back();
        r.type = type;
        r.time = time;
        r.bytes = std::move(bytes);
        return &r;
    };
    auto event = [&](SessionEvent e, uint32_t time, std::string bytes = {}) {
        TSessionRecord* r = add(SessionRecordType::Event, time, std::move(bytes));
        r->event = e;
        return r;
    };
    // The username is what $USERNAME has to yield for the script to send the recorded "demo".
    for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{{"service", "Demo"},
                                                                              {"username", "demo"},
                                                                              {"password", "****"},
                                                                              {"direct", "1"},
                                                                              {"fetching", "1"}})
        add(SessionRecordType::Meta, 0, value)->key = key;
    event(SessionEvent::State, 0, "Login");
    // The prompt is split over two records, so 'login: ' matches only if the matcher keeps its
    // progress from one read to the next.
    add(SessionRecordType::Received, 500, "Welcome\r\nlog");
    add(SessionRecordType::Received, 520, "in: ");
    event(SessionEvent::State, 520, "User");
    // The script sends the name and the Cr as separate commands, while the recording cuts the same
    // bytes as "de" and "mo\r". A match therefore requires comparing the bytes sent, not the
    // record boundaries.
    add(SessionRecordType::Sent, 521, "de");
    add(SessionRecordType::Sent, 522, "mo\r");
    add(SessionRecordType::Received, 900, "\r\nMenu> ");
    event(SessionEvent::State, 900, "Fetch");
    add(SessionRecordType::Sent, 901, "D\r");
    TSessionRecord* start = event(SessionEvent::TransferStart, 902);
    start->flag = false;
    start->code = Protocol::Zmodem;
    // The literal is broken after \x18 because a hex escape takes in every hex digit that follows,
    // and "B01..." would become part of it.
    add(SessionRecordType::Received, 950,
        "**\x18"
        "B0100000023be50\r\n");
    add(SessionRecordType::Sent, 960,
        "**\x18"
        "B0900000000a87c\r\n");
    // The bytes are the received letter: 13 + 16 + 2 + 6 = 37, the size the confirmation reports,
    // and its headers supply "alice" and "hello".
    TSessionRecord* end =
        event(SessionEvent::TransferEnd, 4000, "From: alice\r\nSubject: hello\r\n\r\nbody\r\n");
    end->flag = true;
    event(SessionEvent::State, 4000, "Got");
    // Code 2 with the flag set stands for the script's "Confirm LETTER.RECEIVED Successful".
    TSessionRecord* confirm = event(SessionEvent::Confirm, 4000);
    confirm->code = 2;
    confirm->flag = true;
    event(SessionEvent::HungUp, 4001);
    return f;
}

struct TRun {
    TReplayResult result;
    std::string trace;
};

// Each run gets its own directory, so no compiled image carries over from one script to the next.
// The scratch directory is created before the replay is handed its path.
TRun Replay(const std::string& script, const TSessionFile& session) {
    test::TTempDir dir;
    std::filesystem::create_directory(dir / "scratch");
    dir.Write("call.scr", script);
    TRun run;
    // The callback writes into run by reference, so run is declared first and outlives the replay.
    TCallReplay replay(session,
                       [&run](std::string_view line) { run.trace += std::string(line) + "\n"; });
    run.result = replay.Run(dir / "call.scr", dir / "scratch");
    // Nothing lands beside the script: its ".scc" is compiled in the scratch directory.
    EXPECT_FALSE(std::filesystem::exists(dir / "call.scc"));
    return run;
}

// Replaces the first occurrence only. If the text is not found, the expectation fails and
// replace() then throws, so a case cannot go on with an unchanged script.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(CallReplay, TheRecordedScriptMatches) {
    TRun run = Replay(kScript, Recording());
    ASSERT_TRUE(run.result.ran) << run.result.error;
    EXPECT_TRUE(run.result.matched) << run.result.divergence << "\n" << run.trace;
    ASSERT_EQ(run.result.confirmed.size(), 1u) << run.trace;
    EXPECT_EQ(run.result.confirmed[0], "received from alice 'hello', 37 bytes");
    EXPECT_NE(run.trace.find("matched 'login: ' in 'Welcome\\r\\nlogin: '"), std::string::npos)
        << run.trace;
    EXPECT_NE(run.trace.find("download (Zmodem) replayed: done"), std::string::npos) << run.trace;
    // The call took 4 s; the replay's clock follows the host's pace.
    EXPECT_GE(run.result.virtualMs, 4000u);
    // The upper bound shows that no 10 s time-out was waited out: the last record is at 4001 ms.
    EXPECT_LT(run.result.virtualMs, 6000u);
}

TEST(CallReplay, ChangedScriptsStopWhereTheyPart) {
    struct Case {
        const char* name;
        std::string script;
        std::string state;   // how the divergence begins: the state the script was in
        std::string detail;  // and what it says further on
    };
    // The changed prompt never matches, because case counts, so Login runs into its time-out and
    // goes to Bye. With "Timeout 0" the same happens before the first text arrives at 500 ms. The
    // search text there runs on to "Begin User" to tie the edit to Login's time-out, as User has
    // an identical line. For 'guest' the message quotes 'de', the first recorded piece, not the
    // whole name.
    const std::vector<Case> cases = {
        {"changed-prompt-pattern", Edited(kScript, "'login: '", "'Login: '"),
         "in state Login:", "the script went to state Bye where the recording went to state User"},
        {"shorter-time-out",
         Edited(kScript, "Timeout 10 Goto Bye\nEnd\nBegin User",
                "Timeout 0 Goto Bye\nEnd\nBegin User"),
         "in state Login:", "the script went to state Bye"},
        {"different-text-sent", Edited(kScript, "Transmit $USERNAME", "Transmit 'guest'"),
         "in state User:", "the script sent 'guest' where the recording sent 'de'"},
        {"upload-instead-of-download",
         Edited(kScript, "Download ZMODEM Then", "Upload ZMODEM Then"), "in state Fetch:",
         "the script started an upload (Zmodem) where the recording started a download (Zmodem)"},
        {"confirm-changed",
         Edited(kScript, "Confirm LETTER.RECEIVED Successful",
                "Confirm LETTER.RECEIVED Unsuccessful"),
         "in state Got:",
         "the script confirmed LETTER.RECEIVED Unsuccessful where the recording confirmed "
         "LETTER.RECEIVED Successful"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRun run = Replay(c.script, Recording());
        ASSERT_TRUE(run.result.ran) << run.result.error;
        EXPECT_FALSE(run.result.matched) << run.trace;
        // The state must open the message, while the detail may stand anywhere after it; the trace
        // is printed on failure to show how the script got there.
        EXPECT_TRUE(run.result.divergence.starts_with(c.state) &&
                    run.result.divergence.find(c.detail) != std::string::npos)
            << run.result.divergence << "\n"
            << run.trace;
    }
}

// A Goto to an undefined state is found before the replay starts, so it is reported in error, with
// ran false, rather than as a divergence.
TEST(CallReplay, AScriptThatDoesNotCompileDoesNotRun) {
    TRun run = Replay("Begin A\nWhen 'x' Goto Nowhere\nEnd\n", Recording());
    EXPECT_FALSE(run.result.ran);
    EXPECT_NE(run.result.error.find("Missing State: Nowhere"), std::string::npos)
        << run.result.error;
}

}  // namespace
}  // namespace tarnel
