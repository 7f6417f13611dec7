/*
 * Acquire opens the lock file and asks for an exclusive flock without waiting. The open descriptor
 * carries the lock, so storing it in fd_ keeps it and the destructor's close gives it up.
 * RuntimeDirectory chooses the folder, falling back to the configuration directory.
 */
#include "platform/singlecopylock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/profile.h"

namespace tarnel {

std::string RuntimeDirectory(bool create) {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run == '/') {
        std::string dir = std::string(run) + "/tarnelmail";
        if (create) ::mkdir(dir.c_str(), 0700);
        // Only a directory of our own is trusted with the lock and the program's socket.
        struct stat st {};
        // lstat does not follow links, so a symbolic link under this name fails the directory
        // test.
        if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            return dir;
        if (!create && ::lstat(run, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    }
    return ConfigDirectory(create);
}

TSingleCopyLock::TSingleCopyLock(std::string directory) : directory_(std::move(directory)) {}

TSingleCopyLock::~TSingleCopyLock() {
    if (fd_ >= 0) ::close(fd_);
}

TSingleCopyLock::Result TSingleCopyLock::Acquire() {
    if (fd_ >= 0) return Result::Acquired;
    // O_CLOEXEC keeps programs started with exec from inheriting the descriptor, which would hold
    // the lock after this copy exits.
    int fd = ::open(Path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::Unavailable;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // close may overwrite errno, so it is saved first.
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unavailable;
    }
    fd_ = fd;
    return Result::Acquired;
}

}  // namespace tarnel
