// TPtyPeer: a program run as the peer on a pseudo-terminal, with its standard input and output
// on the device (as lrzsz, gkermit and kermit expect when run from a terminal program).
//
// Start forks and execs the command in its own session with stdin and stdout on `device` and
// stderr to `stderrPath` (or /dev/null); Wait reaps it within a time limit; Kill ends it. The
// destructor kills a peer still running. SetPreload names a library preloaded into the program
// (support/ptydrain.c, which makes lrzsz's exit behave as on a real line). Also: FindProgram looks
// a program up in PATH, so that a suite can skip with a clear message where a peer is missing;
// WaitUntilTaken waits for a program to have opened a device as its port.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tarnel::test {

class TPtyPeer {
  public:
    TPtyPeer() = default;
    ~TPtyPeer() {
        if (pid_ > 0) {
            Kill();
            Wait(5000);
        }
    }
    TPtyPeer(const TPtyPeer&) = delete;
    TPtyPeer& operator=(const TPtyPeer&) = delete;

    // `device` null: the child keeps the test's standard input and output.
    bool Start(const std::vector<std::string>& argv, const char* device,
               const std::string& workDir = ".", const std::string& stderrPath = "/dev/null") {
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::setsid();
            if (device) {
                int fd = ::open(device, O_RDWR | O_NOCTTY);
                if (fd < 0) ::_exit(126);
                ::dup2(fd, 0);
                ::dup2(fd, 1);
                if (fd > 2) ::close(fd);
            }
            int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (err >= 0) ::dup2(err, 2);
            if (::chdir(workDir.c_str()) != 0) ::_exit(126);
            if (!preload_.empty()) ::setenv("LD_PRELOAD", preload_.c_str(), 1);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        return true;
    }

    // The exit status (or 128 + signal) once the peer ended within `ms`; -1 while it runs.
    int Wait(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (pid_ > 0) {
            int st = 0;
            rusage ru{};
            pid_t r = ::wait4(pid_, &st, WNOHANG, &ru);
            if (r == pid_) {
                pid_ = 0;
                user_ = static_cast<double>(ru.ru_utime.tv_sec) +
                        static_cast<double>(ru.ru_utime.tv_usec) / 1e6;
                system_ = static_cast<double>(ru.ru_stime.tv_sec) +
                          static_cast<double>(ru.ru_stime.tv_usec) / 1e6;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            if (std::chrono::steady_clock::now() >= end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status_;
    }
    void Kill(int sig = SIGKILL) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    bool Running() const { return pid_ > 0; }
    // Processor seconds (user + system) the peer used, once Wait has reaped it: its own and
    // those of its threads, not of any children it started.
    double CpuSeconds() const { return user_ + system_; }
    double UserSeconds() const { return user_; }
    double SystemSeconds() const { return system_; }
    // A library to preload into the next program started (e.g. TARNEL_PTYDRAIN for lrzsz).
    void SetPreload(std::string path) { preload_ = std::move(path); }
    pid_t Pid() const { return pid_; }

    // Waits until some program has taken `device` for itself (our ports set TIOCEXCL and hold a
    // flock), for at most `ms`: a test that starts our side first lets it open the port before
    // the peer speaks, since opening a port discards what came before.
    static bool WaitUntilTaken(const std::string& device, int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == EBUSY) return true;
            if (fd >= 0) {
                bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
                ::close(fd);
                if (taken) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static std::string FindProgram(const std::string& name) {
        const char* path = std::getenv("PATH");
        std::string p = path ? path : "/usr/bin:/bin";
        size_t i = 0;
        while (i <= p.size()) {
            size_t j = p.find(':', i);
            if (j == std::string::npos) j = p.size();
            std::string cand = p.substr(i, j - i) + "/" + name;
            if (::access(cand.c_str(), X_OK) == 0) return cand;
            i = j + 1;
        }
        return {};
    }

  private:
    pid_t pid_ = 0;
    int status_ = -1;
    double user_ = 0, system_ = 0;
    std::string preload_;
};

}  // namespace tarnel::test
