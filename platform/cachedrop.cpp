#include "platform/cachedrop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace tarnel {

void TCacheDrop::Start(const std::string& path) {
    Finish();
    struct stat st {};
    // Not followed: the rename replaces a link, not what it points to.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<size_t>(st.st_size) < kMinSize)
        return;
    try {
        helper_ = std::thread([path] {
            const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return;
            struct stat opened {};
            if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode))
                (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the rename frees the pages itself.
    }
}

void TCacheDrop::Finish() {
    if (helper_.joinable()) helper_.join();
}

}  // namespace tarnel
