/*
 * Keeps one stretch of a file in memory for Parse to read records from. Open drops any earlier
 * window and takes a descriptor, and Cover then moves or refills the window whenever a parse needs
 * bytes outside it. Cover must leave buf_[0] holding the byte at file offset winStart_, because
 * Bytes() computes its pointers from that. A window over the caller's bytes has no descriptor, so
 * Cover returns at once.
 */
#include "stream/filewindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnel {

TFileWindow::~TFileWindow() {
    if (fd_ >= 0) ::close(fd_);
}

bool TFileWindow::Open(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    data_ = nullptr;
    size_ = winStart_ = winEnd_ = 0;
    buf_.clear();
    openErrno_ = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        openErrno_ = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        openErrno_ = S_ISREG(st.st_mode) ? errno : EISDIR;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<size_t>(st.st_size);
    return true;
}

void TFileWindow::Cover(size_t pos, size_t limit, size_t need) {
    if (fd_ < 0) return;
    const size_t target = std::min(limit, pos + need);
    if (pos >= winStart_ && target <= winEnd_) return;
    const size_t readEnd = std::min(size_, pos + std::max(need, chunk_));
    // Moving forward over bytes the window holds: they are kept, and only the rest is read.
    size_t got = 0;
    // With 256K chunks, a window over 0 to 256K and a 64K need at 200K, the last 56K move to the
    // front and 200K are read from offset 256K.
    if (pos >= winStart_ && pos < winEnd_ && readEnd >= winEnd_) {
        got = winEnd_ - pos;
        std::memmove(buf_.data(), buf_.data() + (pos - winStart_), got);
    }
    // The buffer never shrinks here, so it can hold stale bytes past the window; winEnd_, not
    // buf_.size(), marks where valid data stops.
    if (buf_.size() < readEnd - pos) buf_.resize(readEnd - pos);
    const size_t want = readEnd - pos;
    while (got < want) {
        ssize_t n = ::pread(fd_, buf_.data() + got, want - got, static_cast<off_t>(pos + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    winStart_ = pos;
    winEnd_ = pos + got;
    // The file shrank since it was opened, or could not be read: it ends here.
    if (got < want) size_ = winEnd_;
}

}  // namespace tarnel
