#include "platform/datadirlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace tarnel {
namespace {

std::string ProcessName(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace

TDataDirLock::TDataDirLock(std::string dataDirectory) : directory_(std::move(dataDirectory)) {}

TDataDirLock::~TDataDirLock() {
    Release();
}

std::string TDataDirLock::Path() const {
    if (directory_.empty()) return kFileName;
    return directory_ + (directory_.back() == '/' ? "" : "/") + kFileName;
}

// Closing the descriptor drops the lock. The file stays, because removing it would let a newcomer
// lock a fresh file beside an old holder.
void TDataDirLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

void TDataDirLock::ReadHolder(int fd) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    // An empty file or a failed read gives 0, meaning that the holder is unknown.
    holder_ = n > 0 ? static_cast<pid_t>(std::strtol(buf, nullptr, 10)) : 0;
    holderName_ = holder_ > 0 ? ProcessName(holder_) : std::string();
}

TDataDirLock::Result TDataDirLock::Acquire() {
    if (fd_ >= 0) return Result::Acquired;
    holder_ = 0;
    holderName_.clear();
    error_ = 0;
    int fd = ::open(Path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = errno;
        return Result::Unavailable;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int err = errno;
        if (err == EWOULDBLOCK) ReadHolder(fd);
        ::close(fd);
        error_ = err;
        return err == EWOULDBLOCK ? Result::InUse : Result::Unavailable;
    }
    // Who holds it, for the writer that comes second. Not a data file: a failure here only makes
    // the other writer's message vaguer.
    // Written over the last holder's and cut only when that was longer: emptying the file first
    // cost every command a truncation, which the file system journals.
    std::string pid = std::to_string(::getpid()) + "\n";
    struct stat st {};
    if (::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size()) &&
        (::fstat(fd, &st) != 0 || st.st_size > static_cast<off_t>(pid.size())))
        (void)!::ftruncate(fd, static_cast<off_t>(pid.size()));
    fd_ = fd;
    return Result::Acquired;
}

std::string TDataDirLock::RefusalMessage() const {
    if (fd_ >= 0) return {};
    if (error_ != EWOULDBLOCK && error_ != 0)
        return "The data directory " + directory_ + " cannot be locked (" + Path() + ": " +
               std::strerror(error_) + "); nothing was changed.";
    std::string who = holder_ > 0 ? "process " + std::to_string(holder_) : "another process";
    if (!holderName_.empty()) who += " (" + holderName_ + ")";
    return "The data directory " + directory_ + " is in use by " + who +
           "; nothing was changed. Try again when it has finished.";
}

}  // namespace tarnel
