// Recorded calls against `tarnel host`, replayed with `tarnel replay`: a fetch by text capture, a
// fetch by ZMODEM, a delivery and a carrier loss each replay with their own script (exit 0, the
// same letters confirmed as the call filed or delivered); the text fetch replayed with a changed
// prompt pattern and with a shorter time-out stops in the state where the script and the host
// part ways (exit 1).
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "callfixture.h"

namespace tarnel::test {
namespace {

const char* kFirst = "From: ann@example\nSubject: First letter\n\nHello, Ann here.\n";
const char* kSecond = "From: bob@example\nSubject: Second\n\nBob again.\n";

const char* kWaitScript = R"(Begin Login
    When 'login: ' Goto User
    Timeout 20 Goto Done
End
;
Begin User
    Transmit $USERNAME
    Cr
    When 'never sent' Goto Done
    Timeout 20 Goto Done
    CarrierLoss Goto Lost
End
;
Begin Lost
    Exit
End
;
Begin Done
    Exit
End
)";

struct TReplayRun {
    int status = -1;
    std::string out;
};

class Replays : public TCallFixture {
  protected:
    // `tarnel replay SCRIPT SESSION`, its output (standard output and error) and exit status.
    TReplayRun Replay(const std::string& script, const std::string& session) {
        const std::string command = tool_ + " replay '" + script + "' '" + session + "' 2>&1";
        TReplayRun run;
        FILE* p = ::popen(command.c_str(), "r");
        if (!p) return run;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            run.out.append(buf, n);
        int st = ::pclose(p);
        run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return run;
    }

    // Keeps the session of the call just made under `name` beside the data directory, checking
    // that it is private and holds no password.
    std::string KeepSession(const std::string& name) {
        const std::string kept = tmp_ / (name + ".ses");
        struct stat st {};
        EXPECT_EQ(::stat(Data("modem.ses").c_str(), &st), 0) << "no session file";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::string bytes = tmp_.Read("data/modem.ses");
        EXPECT_EQ(bytes.find("demo"), std::string::npos) << "the password (and the user name "
                                                            "that equals it) are masked";
        tmp_.Write(name + ".ses", bytes);
        return kept;
    }

    static std::vector<std::string> Confirmed(const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (auto at = line.find("letter confirmed: "); at != std::string::npos)
                lines.push_back(line.substr(at + 18));
        return lines;
    }
};

TEST_F(Replays, RecordedCallsReplayWithTheirOwnScripts) {
    ExampleScript("host-ascii.scr");
    ExampleScript("host-zmodem.scr");
    Script("wait.scr", kWaitScript);
    Services({{"Text", "host-ascii.scr"}, {"ZMODEM", "host-zmodem.scr"}, {"Waiter", "wait.scr"}});

    struct Row {
        const char* name;
        const char* script;
        std::vector<std::string> hostArgs;
        std::function<TToolRun()> call;
        std::vector<std::string> confirmed;  // and the letters the call filed as received
    };
    const std::vector<Row> rows = {
        {"fetch-by-text",
         "host-ascii.scr",
         {"--speed", "9600"},
         [&] {
             Mailbox("mail0001.txt", kFirst);
             Mailbox("mail0002.txt", kSecond);
             return Tool("fetch", {"Text"});
         },
         {}},
        {"fetch-by-zmodem",
         "host-zmodem.scr",
         {},
         [&] {
             Mailbox("mail0003.txt", kFirst);
             return Tool("fetch", {"ZMODEM"});
         },
         {}},
        {"delivery",
         "host-zmodem.scr",
         {},
         [&] {
             OutBox({{"bob@example", "One", "First\r\n", "ZMODEM", "cc1@example"},
                     {"carol@example", "Two", "Second\r\n", "ZMODEM"}});
             return Tool("deliver");
         },
         {"delivered to bob@example 'One'", "delivered to carol@example 'Two'"}},
        {"carrier-loss",
         "wait.scr",
         {"--drop-after", "35", "--hangup-closes"},
         [&] { return Tool("fetch", {"Waiter"}, 60000); },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = InBox().size();
        StartHost(row.hostArgs);
        TToolRun call = row.call();
        StopHost();
        ASSERT_GE(call.status, 0) << call.err;
        std::vector<std::string> want = row.confirmed;
        auto in = InBox();
        for (size_t i = before; i < in.size(); ++i)
            if (in[i].status == LetterStatus::Received)
                want.push_back("received from " + in[i].from + " '" + in[i].subject + "'");
        const std::string session = KeepSession(row.name);
        TReplayRun replay = Replay(Data(row.script), session);
        EXPECT_EQ(replay.status, 0) << replay.out << "\n" << call.err << ModemLogTail();
        std::vector<std::string> got = Confirmed(replay.out);
        ASSERT_EQ(got.size(), want.size()) << replay.out;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].substr(0, want[i].size()), want[i]) << replay.out;
    }
    EXPECT_EQ(Delivered().size(), 2u);
    const size_t filed = InBox().size();
    EXPECT_GE(filed, 3u);

    // The text fetch again, with the script changed where calls commonly go wrong.
    std::ifstream in(Data("host-ascii.scr"));
    std::stringstream text;
    text << in.rdbuf();
    struct Edit {
        const char* name;
        std::string from, to;
        const char* state;
    };
    const std::vector<Edit> edits = {
        {"changed-prompt", "'password: '", "'Password: '", "in state User:"},
        {"shorter-time-out", "'Login incorrect' Goto Bye\n    Timeout 30",
         "'Login incorrect' Goto Bye\n    Timeout 0", "in state Password:"},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        std::string edited = text.str();
        size_t at = edited.find(e.from);
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, e.from.size(), e.to);
        Script(std::string(e.name) + ".scr", edited);
        TReplayRun replay = Replay(Data(std::string(e.name) + ".scr"), tmp_ / "fetch-by-text.ses");
        EXPECT_EQ(replay.status, 1) << replay.out;
        EXPECT_NE(replay.out.find(std::string("diverged ") + e.state), std::string::npos)
            << replay.out;
    }
    // Nothing a replay did reached the data directory.
    EXPECT_EQ(InBox().size(), filed);
    EXPECT_FALSE(fs::exists(Data("changed-prompt.scc")));
}

}  // namespace
}  // namespace tarnel::test
