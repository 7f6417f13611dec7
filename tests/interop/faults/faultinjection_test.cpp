// A fetch and a delivery of three letters each against `tarnel host`, broken at one write to the
// data directory after another: the process is killed just before the write, or the write and
// every one after it fails with ENOSPC (a disk that stays full). `tarnel fetch` / `tarnel deliver`
// run in a child of this process (fork, then the commands' own entry points), so that the write
// hook of the platform file layer can be set in it.
//
// After each break: every letter file reads; no letter that the host handed over is lost (it is
// in the In Box, or kept in the data directory under a name that was reported); an ENOSPC run
// exits with the write-failed status; the next run, without faults, brings the rest, and only the
// letter in flight may arrive twice.
//
// The writes are counted once per scenario. By default a spread of write points is broken (the
// first, the last and a few between); TARNEL_FAULTS_ALL=1 in the environment breaks every one
// (a soak run of some minutes).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>

#include "interop/exchange/callfixture.h"
#include "platform/datadirlock.h"
#include "platform/writefault.h"
#include "tools/tarnel/commands.h"

namespace tarnel::test {
namespace {

enum class Break { None, Kill, NoSpace };

struct TChildRun {
    int status = -1;  // exit status, or -1
    int signal = 0;   // the signal that ended it, or 0
    int writes = 0;   // the writes it asked for (when it ended by itself)
    std::string err;
};

const std::vector<std::string> kSubjects = {"Letter A", "Letter B", "Letter C"};

class FaultInjection : public TCallFixture {
  protected:
    void SetUp() override {
        TCallFixture::SetUp();
        ExampleScript("host-zmodem.scr");
        Services({{"Host", "host-zmodem.scr"}});
    }

    // Runs `tarnel COMMAND` in a child, breaking write number `at` (from 1) as `how` says.
    TChildRun Run(const std::string& command, Break how = Break::None, int at = 0) {
        return Wait(Spawn(command, how, at));
    }
    // Starts `tarnel COMMAND` in a child (see Run); answers its process id.
    pid_t Spawn(const std::string& command, Break how = Break::None, int at = 0) {
        const std::string errPath = tmp_ / "child.err", countPath = tmp_ / "child.writes";
        fs::remove(countPath);
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            ::dup2(fd, 1);
            if (::chdir(Data().c_str()) != 0) ::_exit(120);
            static int writes = 0;
            SetWriteFaultHook([how, at]() -> int {
                ++writes;
                if (how == Break::Kill && writes == at) ::raise(SIGKILL);
                if (how == Break::NoSpace && writes >= at) return ENOSPC;
                return 0;
            });
            std::string profile = Data("tarnelmail.ini");
            std::vector<std::string> args = {command, "--profile", profile};
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            int argc = static_cast<int>(args.size());
            int rc = command == "fetch" ? tool::RunFetch(argc, argv.data())
                                        : tool::RunDeliver(argc, argv.data());
            std::FILE* f = std::fopen(countPath.c_str(), "w");
            if (f) {
                std::fprintf(f, "%d\n", writes);
                std::fclose(f);
            }
            std::fflush(nullptr);
            ::_exit(rc);
        }
        return pid;
    }
    // Waits for the child `pid` (at most a minute; killed after that).
    TChildRun Wait(pid_t pid) {
        const std::string errPath = tmp_ / "child.err", countPath = tmp_ / "child.writes";
        TChildRun run;
        if (pid < 0) return run;
        int wstatus = 0;
        auto end = Clock::now() + std::chrono::seconds(60);
        while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
            if (Clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &wstatus, 0);
                ADD_FAILURE() << "still running after 60 s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
        if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
        run.err = ReadFileBytes(errPath);
        std::string count = ReadFileBytes(countPath);
        run.writes = count.empty() ? 0 : std::atoi(count.c_str());
        return run;
    }

    // A fresh host for each run: a killed caller leaves it mid-call.
    void Restart() {
        StopHost();
        StartHost();
    }

    // Subject -> how many times: in the In Box (Received letters), and in letters kept in the
    // data directory (the exchange file and "mailNNNN.txt").
    std::map<std::string, int> Filed() {
        std::map<std::string, int> n;
        for (const auto& l : InBox())
            if (l.status == LetterStatus::Received) ++n[l.subject];
        return n;
    }
    std::map<std::string, int> Kept() {
        std::map<std::string, int> n;
        for (const auto& e : fs::directory_iterator(Data())) {
            std::string name = e.path().filename().string();
            if (name != "mail.tmp" && !(name.starts_with("mail") && name.ends_with(".txt")))
                continue;
            std::string text = ReadFileBytes(e.path().string());
            for (const auto& s : kSubjects)
                if (text.find("Subject: " + s) != std::string::npos) ++n[s];
        }
        return n;
    }
    // The subjects of the letters the host has handed over for good.
    std::set<std::string> HandedOver() {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(tmp_ / "mailbox/.read", ec)) {
            std::string text = ReadFileBytes(e.path().string());
            for (const auto& s : kSubjects)
                if (text.find("Subject: " + s) != std::string::npos) out.insert(s);
        }
        return out;
    }
    void FillMailbox() {
        fs::remove_all(tmp_ / "mailbox");
        fs::create_directories(tmp_ / "mailbox");
        for (size_t i = 0; i < kSubjects.size(); ++i)
            Mailbox("mail000" + std::to_string(i + 1) + ".txt",
                    "From: ann@example\nSubject: " + kSubjects[i] + "\n\nText of " + kSubjects[i] +
                        ".\n");
    }
    void FillOutBox() {
        std::vector<std::vector<std::string>> letters;
        for (const auto& s : kSubjects)
            letters.push_back({"bob@example", s, "Text of " + s + ".\r\n", "Host"});
        OutBox(letters);
    }
    // Empties the data directory's letters (keeps settings, post office and script).
    void ClearData() {
        for (const auto& e : fs::directory_iterator(Data())) {
            std::string name = e.path().filename().string();
            if (name == "tarnelmail.ini" || name == kPostOfficeFile || name == "host-zmodem.scr")
                continue;
            fs::remove_all(e.path());
        }
        fs::remove_all(tmp_ / "delivered");
        fs::create_directories(tmp_ / "delivered");
    }
    // Subject -> how many times the host stored it.
    std::map<std::string, int> DeliveredSubjects() {
        std::map<std::string, int> n;
        for (const auto& text : Delivered())
            for (const auto& s : kSubjects)
                if (text.find("Subject: " + s) != std::string::npos) ++n[s];
        return n;
    }
    // Subject -> how many times it is in the Out Box or in a bundle left behind.
    std::map<std::string, int> Waiting() {
        std::map<std::string, int> n;
        for (const auto& l : OutBoxLetters())
            ++n[l.subject];
        for (const auto& e : fs::directory_iterator(Data())) {
            std::string name = e.path().filename().string();
            if (!name.starts_with("bndl") || !name.ends_with(".dat")) continue;
            for (const auto& l : Box(name.c_str()))
                ++n[l.subject];
        }
        return n;
    }

    // The write points to break, of `total`.
    static std::vector<int> Points(int total) {
        std::vector<int> all;
        for (int i = 1; i <= total; ++i)
            all.push_back(i);
        const char* every = std::getenv("TARNEL_FAULTS_ALL");
        if ((every && *every == '1') || total <= 4) return all;
        return {1, total / 3 + 1, (2 * total) / 3 + 1, total};
    }
    // The trace line of one broken run.
    static std::string Where(Break how, int at, int total) {
        return std::string(how == Break::Kill ? "killed" : "ENOSPC") + " at write " +
               std::to_string(at) + " of " + std::to_string(total);
    }
};

// One letter at most may arrive twice (the one in flight), none more than twice.
void ExpectAtMostOneTwice(const std::map<std::string, int>& n, const std::string& where) {
    int twice = 0;
    for (const auto& [s, count] : n) {
        EXPECT_LE(count, 2) << s << " " << where;
        twice += count == 2;
    }
    EXPECT_LE(twice, 1) << where;
}

TEST_F(FaultInjection, FetchLosesNoLetterAtAnyWrite) {
    FillMailbox();
    StartHost();
    TChildRun clean = Run("fetch");
    ASSERT_EQ(clean.status, 0) << clean.err << HostLog() << ModemLogTail();
    ASSERT_EQ(Filed().size(), kSubjects.size()) << clean.err;
    ASSERT_GT(clean.writes, 0);
    const int total = clean.writes;
    RecordProperty("writes", total);

    for (Break how : {Break::Kill, Break::NoSpace}) {
        for (int at : Points(total)) {
            const std::string where = Where(how, at, total);
            SCOPED_TRACE(where);
            ClearData();
            FillMailbox();
            Restart();
            TChildRun broken = Run("fetch", how, at);
            if (how == Break::Kill) {
                EXPECT_EQ(broken.signal, SIGKILL) << broken.err;
            } else {
                EXPECT_EQ(broken.status, tool::kExitWriteFailed) << broken.err;
                EXPECT_NE(broken.err.find("space left on"), std::string::npos) << broken.err;
            }
            // Every letter the host handed over is filed or kept.
            std::map<std::string, int> filed = Filed(), kept = Kept();
            for (const auto& s : HandedOver())
                EXPECT_GT(filed[s] + kept[s], 0) << s << " is lost\n" << broken.err << HostLog();
            ExpectAtMostOneTwice(filed, "in the In Box");

            // The next fetch brings the rest.
            Restart();
            TChildRun next = Run("fetch");
            EXPECT_EQ(next.status, 0) << next.err << HostLog();
            std::map<std::string, int> after = Filed();
            for (const auto& s : kSubjects)
                EXPECT_GT(after[s] + kept[s] + Kept()[s], 0) << s << " is lost\n" << next.err;
            ExpectAtMostOneTwice(after, "in the In Box after the next fetch");
        }
    }
}

TEST_F(FaultInjection, DeliveryLosesNoLetterAtAnyWrite) {
    FillOutBox();
    StartHost();
    TChildRun clean = Run("deliver");
    ASSERT_EQ(clean.status, 0) << clean.err << HostLog() << ModemLogTail();
    ASSERT_EQ(DeliveredSubjects().size(), kSubjects.size()) << clean.err;
    const int total = clean.writes;
    ASSERT_GT(total, 0);
    RecordProperty("writes", total);

    for (Break how : {Break::Kill, Break::NoSpace}) {
        for (int at : Points(total)) {
            const std::string where = Where(how, at, total);
            SCOPED_TRACE(where);
            ClearData();
            FillOutBox();
            Restart();
            TChildRun broken = Run("deliver", how, at);
            if (how == Break::Kill)
                EXPECT_EQ(broken.signal, SIGKILL) << broken.err;
            else
                EXPECT_NE(broken.status, 0) << broken.err;
            // Each letter is delivered, or still waiting in the Out Box or a bundle.
            std::map<std::string, int> delivered = DeliveredSubjects(), waiting = Waiting();
            for (const auto& s : kSubjects)
                EXPECT_GT(delivered[s] + waiting[s], 0) << s << " is lost\n" << broken.err;

            // The next delivery sends what is in the Out Box.
            Restart();
            TChildRun next = Run("deliver");
            EXPECT_LE(next.status, 1) << next.err << HostLog();
            std::map<std::string, int> after = DeliveredSubjects();
            waiting = Waiting();
            for (const auto& s : kSubjects)
                EXPECT_GT(after[s] + waiting[s], 0) << s << " is lost\n" << next.err;
            ExpectAtMostOneTwice(after, "delivered");
            EXPECT_EQ(OutBoxLetters().size(), 0u) << next.err;
        }
    }
}

// A delivery killed while a letter's text goes up leaves that text in the exchange file, and it
// reads like a letter received (it has the script's From line). The next call neither files it
// in the In Box nor keeps it as received: it removes it, and delivers the letter, which was
// never out of the Out Box and its bundle.
TEST_F(FaultInjection, AnUploadKilledMidwayIsNeverFiledAsReceived) {
    const std::string text =
        "From: ann@example\r\nSubject: Forwarded\r\n\r\n" + std::string(20000, 'f') + "\r\n";
    OutBox({{"bob@example", "Forwarded", text, "Host"}});
    // A slow line: the text takes more than a minute to go up.
    StartHost({"--speed", "2400"});
    const pid_t pid = Spawn("deliver");
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!fs::exists(Data("mail.tmp")) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(pid, SIGKILL);
    TChildRun killed = Wait(pid);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    ASSERT_EQ(ReadFileBytes(Data("mail.tmp")).substr(0, 17), "From: ann@example") << killed.err;
    EXPECT_TRUE(Delivered().empty());

    Restart();
    TChildRun next = Run("deliver");
    EXPECT_EQ(next.status, 0) << next.err << HostLog();
    for (const auto& l : InBox())
        EXPECT_NE(l.status, LetterStatus::Received) << l.subject << " filed as received";
    for (const auto& e : fs::directory_iterator(Data())) {
        const std::string name = e.path().filename().string();
        EXPECT_FALSE(name.starts_with("mail.") ||
                     (name.starts_with("mail") && name.ends_with(".txt")))
            << name << " left in the data directory";
    }
    ASSERT_EQ(Delivered().size(), 1u);
    EXPECT_NE(Delivered()[0].find(std::string(20000, 'f')), std::string::npos);
    EXPECT_TRUE(Waiting().empty());
}

// Each cause of a failed run has its own exit status and a line on standard error that names it.
TEST_F(FaultInjection, ExitStatusNamesTheCause) {
    struct Case {
        const char* name;
        std::vector<std::string> host;
        Break how;
        int status;
        std::string says;  // a part of standard error; %PID% is the holder's process id
    };
    const Case cases[] = {
        {"disk-full",
         {},
         Break::NoSpace,
         tool::kExitWriteFailed,
         "Host: no space left on the device while filing a letter; it is kept as " +
             Data("mail0001.txt")},
        {"port-in-use",
         {},
         Break::None,
         tool::kExitPortInUse,
         "COM1 (" + (tmp_ / "modem") + ") is in use by process %PID%"},
        {"data-directory-in-use",
         {},
         Break::None,
         tool::kExitInUse,
         "The data directory " + Data() + " is in use by process %PID%"},
        {"failed-transfer",
         {"--drop-in-transfer", "300", "--hangup-closes"},
         Break::None,
         tool::kExitTransferFailed,
         "Host: the download failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearData();
        fs::remove_all(tmp_ / "mailbox");
        fs::create_directories(tmp_ / "mailbox");
        Mailbox("mail0001.txt",
                "From: ann@example\nSubject: One\n\n" + std::string(4000, 'x') + "\n");
        StopHost();
        StartHost(c.host);
        pid_t holder = 0;
        TDataDirLock dirLock(Data());
        if (std::string(c.name) == "port-in-use") {
            holder = ::fork();
            if (holder == 0) {
                int fd = ::open((tmp_ / "modem").c_str(), O_RDWR | O_NOCTTY);
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
                for (;;)
                    ::pause();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        } else if (std::string(c.name) == "data-directory-in-use") {
            ASSERT_EQ(dirLock.Acquire(), TDataDirLock::Result::Acquired);
            holder = ::getpid();
        }
        TChildRun run = Run("fetch", c.how, 1);
        if (std::string(c.name) == "port-in-use") {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
        dirLock.Release();
        EXPECT_EQ(run.status, c.status) << run.err << HostLog();
        std::string says = c.says;
        if (auto at = says.find("%PID%"); at != std::string::npos)
            says.replace(at, 5, std::to_string(holder));
        EXPECT_NE(run.err.find(says), std::string::npos) << says << "\nnot in\n" << run.err;
    }
}

}  // namespace
}  // namespace tarnel::test
