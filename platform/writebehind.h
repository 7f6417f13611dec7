// Appending to a long file from a helper thread, so that the writer computes the next bytes while
// the kernel takes the last ones.
//
// Append copies the bytes into one of a few buffers of kBuffer bytes; a full buffer goes to the
// helper thread, which writes it at the file's end and starts the disk's writing of each further
// mebibyte (as platform/earlywriteback.h does), while the writer fills the next. When all the
// buffers are on their way Append waits for one. Error gives the errno of the first write that
// failed (0 while none has), a little after the failure; nothing is written after it. Finish
// writes what is left and waits for the helper: it must come before the file is flushed,
// patched, or its descriptor closed. The destructor calls it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnel {

class TWriteBehind {
  public:
    static constexpr size_t kBuffer = 256 * 1024;
    static constexpr size_t kBuffers = 3;
    static constexpr size_t kWritebackStep = 1024 * 1024;

    // Appends to `fd`, which stands at its end, `from` bytes into the file; the disk's writing of
    // those first bytes is started with the helper's first mebibyte.
    TWriteBehind(int fd, size_t from) : fd_(fd), written_(from) {}
    ~TWriteBehind() { Finish(); }
    TWriteBehind(const TWriteBehind&) = delete;
    TWriteBehind& operator=(const TWriteBehind&) = delete;

    // False when no helper thread could be had: the caller writes for itself.
    bool Start();
    void Append(const void* data, size_t size);
    int Error() const { return error_.load(std::memory_order_acquire); }
    // 0 once every byte is written, or the errno of the first write that failed.
    int Finish();

  private:
    void Hand();
    void Work();
    void Write(const std::vector<uint8_t>& block);

    const int fd_;
    std::thread helper_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable freed_;
    std::deque<std::vector<uint8_t>> full_;
    std::vector<std::vector<uint8_t>> free_;
    std::vector<uint8_t> filling_;
    bool stop_ = false;
    std::atomic<int> error_{0};
    // The helper's own: how far the file is written, and where the disk's writing has started.
    size_t written_;
    size_t started_ = 0;
};

}  // namespace tarnel
