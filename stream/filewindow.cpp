#include "stream/filewindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    buf_.resize(readEnd - pos);
    size_t got = 0;
    while (got < buf_.size()) {
        ssize_t n =
            ::pread(fd_, buf_.data() + got, buf_.size() - got, static_cast<off_t>(pos + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    winStart_ = pos;
    winEnd_ = pos + got;
    // The file shrank since it was opened, or could not be read: it ends here.
    if (got < buf_.size()) size_ = winEnd_;
}

}  // namespace tarnel
