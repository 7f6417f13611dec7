/*
 * Collects a file's bytes under a temporary name and moves them to the target's name once they are
 * on disk. Open creates the temporary file, and Append writes to it directly until the size
 * reaches kBehindFrom, then through behind_. Patch and Commit first call Drain, because pwrite and
 * fsync need the helper's bytes to be in the file already. error_ keeps the first failure, and
 * every step tests it before touching the file.
 */
#include "platform/atomicwriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/writefault.h"

namespace tarnel {

// The helpers that were given fd_ go before it is closed. After a successful Commit fd_ is -1 and
// temp_ is empty, so nothing is closed or removed here.
TAtomicWriter::~TAtomicWriter() {
    writeback_.Finish();
    behind_.reset();
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

int TAtomicWriter::Open() {
    if (error_ || fd_ >= 0) return error_;
    if ((error_ = WriteFault())) return error_;
    // The same directory means the same file system, which rename needs. mkostemp fills in the six
    // X's in place.
    temp_ = path_ + ".tmp-XXXXXX";
    fd_ = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        // No file was made, so the destructor must have no name to unlink.
        temp_.clear();
        return error_ = errno;
    }
    drop_.Start(path_);
    return 0;
}

int TAtomicWriter::Append(const void* data, size_t size) {
    if (fd_ < 0 && !error_) error_ = EBADF;
    if (error_) return error_;
    if ((error_ = WriteFault())) return error_;
    if (behind_) {
        behind_->Append(data, size);
        size_ += size;
        reserve_.Written(fd_, size_);
        return error_ = behind_->Error();
    }
    auto* p = static_cast<const uint8_t*>(data);
    while (size) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error_ = errno;
        p += n;
        size -= size_t(n);
        size_ += size_t(n);
    }
    reserve_.Written(fd_, size_);
    // Tested after the write, so the call that crosses the limit is still written here: 1,000,000
    // bytes plus 100,000 gives 1,100,000, and the helper starts from that offset.
    if (size_ >= kBehindFrom) {
        // A long file: the rest is written from the helper thread, which starts the disk's
        // writing too.
        writeback_.Finish();
        behind_ = std::make_unique<TWriteBehind>(fd_, size_);
        if (!behind_->Start()) behind_.reset();
    }
    if (!behind_) writeback_.Written(fd_, size_);
    return 0;
}

int TAtomicWriter::Drain() {
    if (!behind_) return error_;
    if (int err = behind_->Finish(); err && !error_) error_ = err;
    behind_.reset();
    return error_;
}

int TAtomicWriter::Patch(size_t offset, const void* data, size_t size) {
    if (fd_ < 0 && !error_) error_ = EBADF;
    if (error_) return error_;
    // A patch may end at the last byte but not extend the file: with 10 bytes written, 4 bytes at
    // offset 6 pass and at offset 7 give EINVAL.
    if (offset + size > size_) return error_ = EINVAL;
    // The bytes patched must be in the file first; a later Append takes the helper again.
    if (Drain()) return error_;
    auto* p = static_cast<const uint8_t*>(data);
    while (size) {
        ssize_t n = ::pwrite(fd_, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error_ = errno;
        p += n;
        offset += size_t(n);
        size -= size_t(n);
    }
    return 0;
}

int TAtomicWriter::Commit() {
    if (fd_ < 0 && !error_) error_ = EBADF;
    if (error_) return error_;
    struct stat st {};
    mode_t mode;
    if (::stat(path_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so it is put back at once. A mask of 077 turns
        // 0644 into 0600.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0644 & ~mask;
    }
    if (Drain()) return error_;
    writeback_.Finish();
    reserve_.Release(fd_);
    drop_.Finish();
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (fchmod(fd_, mode) != 0 || fsync(fd_) != 0) error_ = errno;
    if (::close(fd_) != 0 && !error_) error_ = errno;
    fd_ = -1;
    if (!error_ && ::rename(temp_.c_str(), path_.c_str()) != 0) error_ = errno;
    if (error_) return error_;
    temp_.clear();
    std::string dir = path_.rfind('/') == std::string::npos ? "."
                      : path_.rfind('/') == 0               ? "/"
                                                            : path_.substr(0, path_.rfind('/'));
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

}  // namespace tarnel
