// Starting the disk writes of a file that is being written out long before it is flushed.
//
// A file written whole and then flushed waits at the flush for every byte to reach the disk. Told
// how far the file has been written, this starts the disk's writing of each further mebibyte at
// once (sync_file_range with SYNC_FILE_RANGE_WRITE, which does not wait for the disk), so that the
// disk works while the writer still computes the rest and the final flush finds little left to do.
// Handing the pages to the disk still costs processor time (blocks are allocated, requests built),
// so it is done by a helper thread, started with the first mebibyte; the writer only notes how far
// it has got. Finish waits for the helper: it must be called before the file is flushed or its
// descriptor closed, and the destructor and Reset call it too.
// It is only a hint: it changes nothing in the file, ignores every failure (the flush that
// follows reports them) and never takes the place of that flush.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace tarnel {

class TEarlyWriteback {
  public:
    static constexpr size_t kStep = 1024 * 1024;

    TEarlyWriteback() = default;
    ~TEarlyWriteback() { Finish(); }
    TEarlyWriteback(const TEarlyWriteback&) = delete;
    TEarlyWriteback& operator=(const TEarlyWriteback&) = delete;

    // The bytes of `fd` before `end` are written; writing starts from where the last call left
    // off. A new file (or a rewritten one) starts again with Reset.
    void Written(int fd, size_t end);
    void Reset(size_t from = 0) {
        Finish();
        started_ = from;
    }
    // Returns once every range noted so far has been handed to the disk (or given up).
    void Finish();

  private:
    void Work();

    size_t started_ = 0;
    std::thread helper_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // The range noted and not yet handed to the disk (empty when from_ == to_), and its file.
    int fd_ = -1;
    size_t from_ = 0;
    size_t to_ = 0;
    bool stop_ = false;
};

}  // namespace tarnel
