// Dropping the cached pages of a file that is about to be replaced, on a thread of its own.
//
// Renaming a new file over an old one frees the old file's pages in the rename itself: for a file
// of some MiB that is written again and again (a backup), still cached from the last time, that
// costs milliseconds at the very end of the work. Start hands the old file to a helper thread that
// asks the kernel to drop its clean pages (posix_fadvise, POSIX_FADV_DONTNEED) while the new file
// is still being written; the rename then has little left to free. Only the cache is touched: the
// old file reads the same until it is replaced, and stays as it is when the replacement fails. A
// file under kMinSize, a link or anything but a regular file is left alone. Finish waits for the
// helper; the destructor calls it.
#pragma once

#include <cstddef>
#include <string>
#include <thread>

namespace tarnel {

class TCacheDrop {
  public:
    static constexpr size_t kMinSize = 1024 * 1024;

    TCacheDrop() = default;
    ~TCacheDrop() { Finish(); }
    TCacheDrop(const TCacheDrop&) = delete;
    TCacheDrop& operator=(const TCacheDrop&) = delete;

    void Start(const std::string& path);
    void Finish();

  private:
    std::thread helper_;
};

}  // namespace tarnel
