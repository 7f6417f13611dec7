/*
 * Takes file writing off the caller's thread: Append fills a buffer, and full ones queue to one
 * helper thread, which writes them in order and hands the buffers back for reuse. One mutex guards
 * both buffer lists and the stop flag. Appending needs a successful Start, and Finish must come
 * last, to queue the partly filled buffer and report the first write error.
 */
#include "platform/writebehind.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace tarnel {

bool TWriteBehind::Start() {
    for (size_t i = 0; i < kBuffers; ++i) {
        free_.emplace_back();
        free_.back().reserve(kBuffer);
    }
    filling_ = std::move(free_.back());
    free_.pop_back();
    try {
        helper_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void TWriteBehind::Append(const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    while (size) {
        const size_t n = std::min(size, kBuffer - filling_.size());
        filling_.insert(filling_.end(), p, p + n);
        p += n;
        size -= n;
        if (filling_.size() == kBuffer) Hand();
    }
}

void TWriteBehind::Hand() {
    std::unique_lock<std::mutex> lock(mutex_);
    full_.push_back(std::move(filling_));
    wake_.notify_one();
    // Blocks the caller while the helper has every other buffer, so a slow disk slows Append
    // instead of growing memory.
    freed_.wait(lock, [this] { return !free_.empty(); });
    filling_ = std::move(free_.back());
    free_.pop_back();
    filling_.clear();
}

void TWriteBehind::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !full_.empty(); });
        // Reached with an empty queue only when stopping, so blocks queued before the stop are
        // still written.
        if (full_.empty()) return;
        std::vector<uint8_t> block = std::move(full_.front());
        full_.pop_front();
        // Writing unlocked lets the caller queue more blocks meanwhile.
        lock.unlock();
        Write(block);
        lock.lock();
        free_.push_back(std::move(block));
        freed_.notify_one();
    }
}

void TWriteBehind::Write(const std::vector<uint8_t>& block) {
    // After an error, blocks are dropped but still recycled, or Hand would wait forever.
    if (Error()) return;
    const uint8_t* p = block.data();
    size_t size = block.size();
    while (size) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero return sets no errno, so EIO stands in.
            error_.store(n < 0 ? errno : EIO, std::memory_order_release);
            return;
        }
        p += n;
        size -= size_t(n);
        written_ += size_t(n);
    }
    // Only a hint: the flush that follows reports what fails here.
    if (written_ - started_ >= kWritebackStep) {
        (void)::sync_file_range(fd_, static_cast<off_t>(started_),
                                static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
}

int TWriteBehind::Finish() {
    if (!helper_.joinable()) return Error();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!filling_.empty()) full_.push_back(std::move(filling_));
        stop_ = true;
    }
    wake_.notify_one();
    helper_.join();
    filling_.clear();
    return Error();
}

}  // namespace tarnel
