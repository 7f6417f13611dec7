#include "platform/filereserve.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace tarnel {

void TFileReserve::Written(int fd, size_t end) {
    if (failed_ || end < from_ || end - from_ < kStart || end + kStretch / 2 <= reserved_) return;
    // The first stretch from the start, so that what was written before it lies in the same run
    // of blocks (the blocks those bytes already have are left as they are).
    const size_t start = reserved_ == from_ ? from_ : std::max(reserved_, end);
    const size_t to = end + std::clamp(end - from_, kStretch, kMaxStretch);
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start),
                    static_cast<off_t>(to - start)) != 0) {
        // Not on this file system, or no room: the writes allocate as they go. What was reserved
        // before the failure lies where the next writes go, or is given back by Release.
        failed_ = true;
    }
    reserved_ = to;
}

void TFileReserve::Release(int fd) {
    if (reserved_ == from_) return;
    reserved_ = from_;
    struct stat st {};
    // Cutting the file to the size it has frees the blocks past its end and nothing else.
    if (::fstat(fd, &st) == 0) (void)::ftruncate(fd, st.st_size);
}

}  // namespace tarnel
