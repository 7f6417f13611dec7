// The single running copy: a lock held for the program's whole life.
//
// The lock is an advisory flock on the file "tarnelmail.lock" in RuntimeDirectory(). The first
// copy takes it and keeps the file open until it exits (or crashes: the system drops the lock with
// the process, so a stale file never blocks a later start). A second copy finds the lock taken.
// Copies started by other users do not see each other.
#pragma once

#include <string>

namespace tarnel {

// $XDG_RUNTIME_DIR/tarnelmail (mode 0700, created when `create`) when the runtime directory is
// set and the folder is ours; else the configuration directory.
std::string RuntimeDirectory(bool create = false);

class TSingleCopyLock {
  public:
    enum class Result {
        Acquired,       // this copy is the only one; the lock is held until destruction
        HeldElsewhere,  // another copy holds it
        Unavailable     // the lock file cannot be created; nothing is known about other copies
    };

    explicit TSingleCopyLock(std::string directory = RuntimeDirectory(true));
    ~TSingleCopyLock();
    TSingleCopyLock(const TSingleCopyLock&) = delete;
    TSingleCopyLock& operator=(const TSingleCopyLock&) = delete;

    // Tries once, without waiting. Calling it again after Acquired changes nothing.
    Result Acquire();
    bool Held() const { return fd_ >= 0; }
    std::string Path() const { return directory_ + "/tarnelmail.lock"; }

  private:
    std::string directory_;
    int fd_ = -1;
};

}  // namespace tarnel
