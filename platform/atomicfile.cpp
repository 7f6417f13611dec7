/*
 * Reads, replaces and appends to files with POSIX calls, handing failures back as errno values.
 * Both writers ask WriteFault() first and return its nonzero result before touching the disk.
 */
#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/writefault.h"

namespace tarnel {
namespace {

// write() may take only part of the data: if 4 of 10 bytes go out, the loop moves on by 4 and
// tries the other 6. An interrupted call is repeated.
int WriteAll(int fd, const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    while (size) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string DirOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

int WriteFileAtomically(const std::string& path, const void* data, size_t size,
                        std::optional<mode_t> mode) {
    if (int err = WriteFault()) return err;
    // The temporary name sits beside the target because rename() works only within one file
    // system.
    std::string tmpl = path + ".tmp-XXXXXX";
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    mode_t m;
    struct stat st {};
    if (mode) {
        m = *mode;
    } else if (::stat(path.c_str(), &st) == 0) {
        m = st.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so the second call puts it back. With 022 a
        // new file gets 0644, with 077 it gets 0600.
        mode_t mask = umask(0);
        umask(mask);
        m = 0644 & ~mask;
    }
    int err = WriteAll(fd, data, size);
    // mkostemp creates the file as 0600, so the wanted bits must be set explicitly.
    if (!err && fchmod(fd, m) != 0) err = errno;
    // The data must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (!err && fsync(fd) != 0) err = errno;
    // Closes even after a failure, but keeps the first error.
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmpl.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmpl.c_str());
        return err;
    }
    // Make the rename itself durable.
    SyncDirectoryOf(path);
    return 0;
}

// Best effort: a failure here is not reported, as the file itself is already in place.
void SyncDirectoryOf(const std::string& path) {
    int dfd = ::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
}

int AppendToFile(const std::string& path, const void* data, size_t size) {
    if (int err = WriteFault()) return err;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int err = WriteAll(fd, data, size);
    // fdatasync also flushes the new file size, which is needed to read the appended bytes back.
    if (!err && fdatasync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    return err;
}

// An empty file gives an empty vector, not nullopt. On success `err` is left as it was.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, int* err) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (err) *err = errno;
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (err) *err = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

}  // namespace tarnel
