/*
 * Written merges the writer's progress into one pending range under mutex_; Work, on the helper
 * thread, takes it and hands it to the disk until Finish joins it. Work never touches started_, so
 * that needs no lock.
 */
#include "platform/earlywriteback.h"

#include <fcntl.h>

namespace tarnel {

void TEarlyWriteback::Written(int fd, size_t end) {
    if (end < started_ || end - started_ < kStep) {
        if (end < started_) started_ = end;
        return;
    }
    // The pending range has a single descriptor, so the old file's range is drained before fd_
    // changes.
    if (helper_.joinable() && fd != fd_) Finish();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An untaken range keeps its start: 0 to 1 MiB pending, then end at 2 MiB, gives 0 to 2
        // MiB.
        if (from_ == to_) from_ = started_;
        to_ = end;
        fd_ = fd;
    }
    if (!helper_.joinable()) {
        stop_ = false;
        helper_ = std::thread([this] { Work(); });
    }
    wake_.notify_one();
    started_ = end;
}

void TEarlyWriteback::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || from_ != to_; });
        // Reached with a range still pending, stop_ does not end the loop until that range is
        // handed over.
        if (from_ == to_) return;
        const int fd = fd_;
        const size_t from = from_, to = to_;
        from_ = to_;
        // Unlocked so that Written can note more during the call.
        lock.unlock();
        (void)::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                                SYNC_FILE_RANGE_WRITE);
        lock.lock();
    }
}

void TEarlyWriteback::Finish() {
    if (!helper_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    helper_.join();
    from_ = to_ = 0;
}

}  // namespace tarnel
