/*
 * Runs a program as a child process with pipes on its standard input and output, and lets the
 * caller move bytes through them without blocking. Start makes the pipes and the process, Read and
 * Write work while it runs, and Finish closes both ends and collects the exit status. The process
 * id and the two pipe ends share one convention: -1 means gone, so a repeated Finish or Kill does
 * nothing.
 */
#include "tools/tarnel/host/transferchild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tarnel::tool {

bool TTransferChild::Start(const std::vector<std::string>& argv, const std::string& dir) {
    int toChild[2], fromChild[2];
    // O_CLOEXEC closes the child's copies of all four ends at exec, while the duplicates dup2 puts
    // on 0 and 1 stay open. A child that kept the write end of its own input would never see end
    // of file.
    if (::pipe2(toChild, O_CLOEXEC) != 0) return false;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]), ::close(toChild[1]);
        return false;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (pid < 0) {
        ::close(toChild[1]), ::close(fromChild[0]);
        return false;
    }
    pid_ = pid;
    in_ = toChild[1];
    out_ = fromChild[0];
    ::fcntl(in_, F_SETFL, O_NONBLOCK);
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
    return true;
}

bool TTransferChild::Read(std::string& into) {
    if (out_ < 0) return false;
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, static_cast<size_t>(n));
        return true;
    }
    // An empty pipe or an interrupted call is not the end; only a zero read or another error
    // closes the pipe.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    ::close(out_);
    out_ = -1;
    return false;
}

void TTransferChild::Write(std::string_view data) {
    // A transfer program that cannot keep up loses bytes, as it would on a real line.
    while (in_ >= 0 && !data.empty()) {
        ssize_t n = ::write(in_, data.data(), data.size());
        if (n <= 0) break;
        data.remove_prefix(static_cast<size_t>(n));
    }
}

bool TTransferChild::Finish() {
    // Both pipes close before the blocking waitpid: a child waiting for input then sees end of
    // file, and one still writing is not left stuck on a full pipe.
    if (in_ >= 0) ::close(in_), in_ = -1;
    if (out_ >= 0) ::close(out_), out_ = -1;
    if (pid_ <= 0) return false;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void TTransferChild::Kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    Finish();
}

}  // namespace tarnel::tool
