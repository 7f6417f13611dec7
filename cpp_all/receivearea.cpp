/*
 * Stages incoming files under numbered names, with the suffix telling each file's state. The
 * methods that reach files in the area work relative to dirFd_, so Open comes first. Begin resumes
 * a recorded partial or lets Create claim a new number, and leaves the name in current_ for
 * Complete. MoveOut or MoveAside then takes a file out of the area. The listings read the
 * directory afresh at each call, so what is on disk carries the state from one run to the next.
 */
#include "cpp_all/receivearea.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cpp_all/lineendnormaliser.h"

namespace tarnel {
namespace {

// O_EXCL makes an existing name fail with EEXIST, which Create takes to mean that the number is in
// use.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

std::string Numbered(int n, const char* suffix) {
    char name[24];
    std::snprintf(name, sizeof name, "%04d%s", n, suffix);
    return name;
}

std::string Stem(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Renames without replacing: renameat2 where the file system has it, else link and unlink.
int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
    // Only these two codes are taken to mean that the call or its flag is unsupported; others,
    // such as EEXIST, are the real answer. linkat also refuses an existing target, so the fallback
    // does not replace anything either.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::linkat(fromDir, from, toDir, to, 0) != 0) return -1;
    ::unlinkat(fromDir, from, 0);
    return 0;
}

}  // namespace

TReceiveArea::TReceiveArea(std::string dataDirectory)
    : dataDirectory_(std::move(dataDirectory)),
      path_(dataDirectory_ + (dataDirectory_.empty() || dataDirectory_.back() == '/' ? "" : "/") +
            kDirName) {}

TReceiveArea::~TReceiveArea() {
    if (dirFd_ >= 0) ::close(dirFd_);
}

bool TReceiveArea::Open() {
    if (dirFd_ >= 0) return true;
    if (::mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) return false;
    int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return false;
    }
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0700);
    dirFd_ = fd;
    return true;
}

std::vector<std::string> TReceiveArea::Names(const char* suffix) const {
    std::vector<std::string> out;
    if (dirFd_ < 0) return out;
    // The duplicate shares its read position with dirFd_, hence the rewind: without it a second
    // listing would start where the first one ended. closedir closes only the duplicate.
    int fd = ::dup(dirFd_);
    if (fd < 0) return out;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return out;
    }
    ::rewinddir(d);
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (suffix && !(n.size() > std::strlen(suffix) && n.ends_with(suffix))) continue;
        out.push_back(std::move(n));
    }
    ::closedir(d);
    // Partials keeps this order, and the binary searches in Strays depend on it.
    std::sort(out.begin(), out.end());
    return out;
}

bool TReceiveArea::RecordedOffer(const std::string& partName, TReceiveOffer& out) const {
    int fd =
        ::openat(dirFd_, (Stem(partName) + ".offer").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4200];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    std::string text(buf, static_cast<size_t>(n));
    size_t a = text.find('\n');
    size_t b = a == std::string::npos ? a : text.find('\n', a + 1);
    // Both separators and a closing newline are required, so a record cut off inside its name is
    // refused.
    if (b == std::string::npos || !text.ends_with('\n')) return false;
    std::string size = text.substr(0, a);
    out.haveSize = !size.empty() && size != "-";
    out.size = out.haveSize ? static_cast<uint32_t>(std::strtoul(size.c_str(), nullptr, 10)) : 0;
    out.time = std::strtoll(text.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
    // The name is everything between the second newline and the last, so newlines inside it
    // survive. With size 10, time -1 and name a.txt the text is 12 bytes and b is 5, giving 12 - 5
    // - 2 = 5 characters.
    out.name = text.substr(b + 1, text.size() - b - 2);
    return true;
}

std::vector<std::string> TReceiveArea::Finished() const {
    return Names(".done");
}

std::vector<std::string> TReceiveArea::Partials() const {
    std::vector<std::string> out;
    TReceiveOffer o;
    for (auto& n : Names(".part"))
        if (RecordedOffer(n, o)) out.push_back(std::move(n));
    return out;
}

std::vector<std::string> TReceiveArea::Strays() const {
    std::vector<std::string> out;
    auto done = Finished();
    auto parts = Partials();
    for (auto& n : Names(nullptr)) {
        if (std::binary_search(done.begin(), done.end(), n)) continue;
        if (std::binary_search(parts.begin(), parts.end(), n)) continue;
        // A record is passed over only while its partial is listed; 0007.offer with no 0007.part
        // beside it is a stray.
        if (n.ends_with(".offer") &&
            std::binary_search(parts.begin(), parts.end(), Stem(n) + ".part"))
            continue;
        // A copy on its way out that a crash cut short: the whole is still here.
        if (n.ends_with(".out") && std::binary_search(done.begin(), done.end(), Stem(n) + ".done"))
            continue;
        out.push_back(std::move(n));
    }
    return out;
}

int64_t TReceiveArea::SizeOf(const std::string& name) const {
    struct stat st {};
    // A link is examined itself, not its target, so links and directories give -1.
    if (::fstatat(dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

FILE* TReceiveArea::Begin(const TReceiveOffer& offer, bool resume, uint32_t& resumeAt) {
    resumeAt = 0;
    if (dirFd_ < 0) {
        errno = EBADF;
        return nullptr;
    }
    if (resume) {
        TReceiveOffer kept;
        for (const auto& p : Partials()) {
            // All four fields must agree; two offers of unknown time, both -1, also match. The
            // search runs in name order and stops at the first match that can be opened.
            if (!RecordedOffer(p, kept) || kept.name != offer.name ||
                kept.haveSize != offer.haveSize || kept.size != offer.size ||
                kept.time != offer.time)
                continue;
            int fd = ::openat(dirFd_, p.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st {};
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                ::close(fd);
                continue;
            }
            // With 1000 bytes offered, a partial of 700 gives resumeAt 700, while one of 1200 is
            // emptied and resumeAt stays 0.
            if (offer.haveSize && static_cast<uint64_t>(st.st_size) > offer.size) {
                if (::ftruncate(fd, 0) != 0) {
                    ::close(fd);
                    continue;
                }
            } else {
                resumeAt = static_cast<uint32_t>(st.st_size);
            }
            FILE* f = ::fdopen(fd, "ab");
            if (!f) {
                ::close(fd);
                return nullptr;
            }
            current_ = p;
            return f;
        }
    }
    return Create(offer);
}

FILE* TReceiveArea::Create(const TReceiveOffer& offer) {
    for (int i = 1; i <= kMaxFiles; ++i) {
        std::string record = Numbered(i, ".offer"), part = Numbered(i, ".part");
        // A number is free only when its .done, .offer and .part names are all unused: with
        // 0001.done and 0002.offer present, 0003 is tried next. The record is claimed before the
        // partial, and given up again if the partial's name is in use.
        if (::faccessat(dirFd_, Numbered(i, ".done").c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        int rfd = ::openat(dirFd_, record.c_str(), kCreateFlags, 0600);
        if (rfd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        int fd = ::openat(dirFd_, part.c_str(), kCreateFlags, 0600);
        if (fd < 0) {
            // Saved because the cleanup calls may overwrite errno.
            int e = errno;
            ::close(rfd);
            ::unlinkat(dirFd_, record.c_str(), 0);
            if (e == EEXIST) continue;
            errno = e;
            return nullptr;
        }
        std::string text = (offer.haveSize ? std::to_string(offer.size) : std::string("-")) + "\n" +
                           std::to_string(offer.time) + "\n" + offer.name + "\n";
        bool written = WriteAll(rfd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        ::close(rfd);
        FILE* f = written ? ::fdopen(fd, "wb") : nullptr;
        if (!f) {
            int e = written ? errno : EIO;
            ::close(fd);
            ::unlinkat(dirFd_, part.c_str(), 0);
            ::unlinkat(dirFd_, record.c_str(), 0);
            errno = e;
            return nullptr;
        }
        current_ = part;
        return f;
    }
    errno = ENOSPC;
    return nullptr;
}

void TReceiveArea::RemoveRecord(const std::string& name) {
    ::unlinkat(dirFd_, (Stem(name) + ".offer").c_str(), 0);
}

bool TReceiveArea::Complete() {
    if (current_.empty()) return false;
    std::string done = Stem(current_) + ".done";
    // The .done name appears before the record goes, so an interruption between the two leaves a
    // finished file and a stray record, not a lost file.
    bool ok = RenameNoReplace(dirFd_, current_.c_str(), dirFd_, done.c_str()) == 0;
    if (ok) {
        RemoveRecord(current_);
        lastDone_ = done;
    }
    // Cleared on failure too; the partial and its record then stay on disk for a later resume.
    current_.clear();
    return ok;
}

int TReceiveArea::MoveOut(const std::string& name, const std::string& dest, bool normalise) {
    int in = ::openat(dirFd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(in);
            return e;
        }
        if (n == 0) break;
        data.insert(data.end(), buf, buf + n);
    }
    ::close(in);
    if (normalise) {
        std::vector<uint8_t> converted;
        converted.reserve(data.size() + data.size() / 16 + 1);
        TLineEndNormaliser n;
        n.Convert(data.data(), data.size(), converted);
        if (n.Finish()) converted.push_back('\n');
        data.swap(converted);
    }
    // Written beside the file first and renamed into place, so that a crash never leaves a
    // part of it as the destination while the whole stays here.
    std::string copy = Stem(name) + ".out";
    int out =
        ::openat(dirFd_, copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return errno;
    // A write that returns 0 sets no errno, so EIO stands in for it.
    errno = 0;
    bool written = WriteAll(out, data.data(), data.size());
    int e = written ? 0 : (errno ? errno : EIO);
    // close can report a delayed write error, so it counts before the finished file is removed; an
    // earlier error is kept.
    if (::close(out) != 0 && e == 0) e = errno;
    // Neither renaming nor linking crosses file systems, so dest must lie on the area's own;
    // otherwise the move fails with EXDEV and the source stays.
    if (e == 0 && RenameNoReplace(dirFd_, copy.c_str(), AT_FDCWD, dest.c_str()) != 0) e = errno;
    if (e != 0) {
        ::unlinkat(dirFd_, copy.c_str(), 0);
        return e;
    }
    ::unlinkat(dirFd_, name.c_str(), 0);
    RemoveRecord(name);
    return 0;
}

std::string TReceiveArea::MoveAside(const std::string& name) {
    std::string moved = RenameToFreeName(path_ + "/" + name, dataDirectory_);
    if (!moved.empty() && name.ends_with(".part")) RemoveRecord(name);
    return moved;
}

std::string TReceiveArea::RenameToFreeName(const std::string& source,
                                           const std::string& directory) {
    for (int i = 1; i <= kMaxFiles; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "mail%04d.txt", i);
        std::string path = directory.empty() ? name : directory + "/" + name;
        // The rename itself is the test for a free name, leaving no gap between checking and
        // claiming it.
        if (RenameNoReplace(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str()) == 0) return path;
        // Only a taken name leads to the next number; any other error ends the search.
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace tarnel
