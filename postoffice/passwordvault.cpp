/*
 * Seals and opens passwords with libsodium's secretbox under one random key, kept in a file of the
 * user. Seal and Open load the key on first use, and it then stays in sodium_malloc memory until
 * the destructor frees it. Only Seal may create a missing key file; Open just fails, since a new
 * key could not open old bytes. A sealed value is the nonce followed by the secretbox output.
 */
#include "postoffice/passwordvault.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/profile.h"

namespace tarnel {
namespace {

constexpr size_t kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr size_t kMacBytes = crypto_secretbox_MACBYTES;

// read may return fewer bytes than asked, hence the loop. A file shorter or longer than n makes
// this fail.
bool ReadExactly(int fd, unsigned char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, out + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    // The key file holds the key and nothing else.
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0;
}

bool WriteAll(int fd, const unsigned char* data, size_t n) {
    size_t put = 0;
    while (put < n) {
        ssize_t w = ::write(fd, data + put, n - put);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        put += static_cast<size_t>(w);
    }
    return true;
}

// "a/b/key" gives "a/b", "/key" gives "/" and a bare "key" gives ".".
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

TPasswordVault::TPasswordVault(std::string keyPath)
    : path_(keyPath.empty() ? DefaultKeyPath() : std::move(keyPath)) {
    // sodium_init is safe to call more than once and from several threads.
    if (sodium_init() < 0) error_ = ENOSYS;
}

TPasswordVault::~TPasswordVault() {
    if (key_) sodium_free(key_);
}

std::string TPasswordVault::DefaultKeyPath() {
    return ConfigDirectory() + "/key";
}

size_t TPasswordVault::Overhead() {
    return kNonceBytes + kMacBytes;
}

bool TPasswordVault::LoadKey(bool create) {
    if (key_) return true;
    // The constructor sets ENOSYS when libsodium cannot start, and that is final. After other
    // errors a later call tries again.
    if (error_ == ENOSYS) return false;
    if (!key_) {
        key_ = static_cast<unsigned char*>(sodium_malloc(kKeyBytes));
        if (!key_) {
            error_ = ENOMEM;
            return false;
        }
    }
    // A non-null key_ counts as loaded in the first test above, so a buffer without a complete key
    // must be freed and reset on failure.
    auto fail = [this](int err) {
        error_ = err;
        sodium_free(key_);
        key_ = nullptr;
        return false;
    };

    int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        // The checks use the open descriptor, so they concern the very file the key is read from.
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                  ReadExactly(fd, key_, kKeyBytes);
        // A key others may read is tightened, not trusted less: it is still this user's key.
        if (ok && (st.st_mode & 077)) ::fchmod(fd, 0600);
        ::close(fd);
        return ok ? true : fail(EINVAL);
    }
    // Only a missing file leads to a new key. After any other error a key may exist, and replacing
    // it would make everything sealed under it unreadable.
    if (errno != ENOENT || !create) return fail(errno);

    std::string dir = DirectoryOf(path_);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        // The parent of the configuration directory may be missing too.
        std::string parent = DirectoryOf(dir);
        ::mkdir(parent.c_str(), 0700);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno);
    }
    randombytes_buf(key_, kKeyBytes);
    // Written under a temporary name and linked into place, so that a reader never sees half a
    // key and two programs starting at once agree on one key.
    std::string tmp = path_ + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    // mkstemp writes the chosen name into its argument, so it needs a writable, zero-terminated
    // buffer.
    name.push_back('\0');
    int tfd = ::mkstemp(name.data());
    if (tfd < 0) return fail(errno);
    ::fchmod(tfd, 0600);
    bool written = WriteAll(tfd, key_, kKeyBytes) && ::fsync(tfd) == 0;
    ::close(tfd);
    int err = 0;
    if (!written) {
        err = errno ? errno : EIO;
    } else if (::link(name.data(), path_.c_str()) != 0) {
        err = errno;
    }
    ::unlink(name.data());
    if (err == EEXIST) {
        // Another program created the key first: use that one.
        sodium_free(key_);
        key_ = nullptr;
        // Passing false ends the recursion: the second call can load a key but not create one.
        return LoadKey(false);
    }
    if (err) return fail(err);
    // Syncing the directory makes the new name durable as well as the contents; a failure here
    // does not undo the key.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::optional<std::string> TPasswordVault::Seal(std::string_view password) {
    if (!LoadKey(true)) return std::nullopt;
    std::string out(kNonceBytes + kMacBytes + password.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    // A nonce must not repeat under one key, so each call draws a new one; the same password gives
    // different bytes each time. An 8-byte password becomes 24 + 16 + 8 = 48 bytes.
    randombytes_buf(bytes, kNonceBytes);
    crypto_secretbox_easy(bytes + kNonceBytes,
                          reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                          bytes, key_);
    return out;
}

std::optional<std::string> TPasswordVault::Open(std::string_view sealed) {
    // Tested first, because the size subtraction below would wrap for fewer than 40 bytes. Exactly
    // 40 bytes can open to an empty password.
    if (sealed.size() < kNonceBytes + kMacBytes) return std::nullopt;
    if (!LoadKey(false)) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
    std::string out(sealed.size() - kNonceBytes - kMacBytes, '\0');
    // The MAC check fails for altered bytes and for another key alike, so the caller cannot tell
    // the two apart.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                   bytes + kNonceBytes, sealed.size() - kNonceBytes, bytes,
                                   key_) != 0)
        return std::nullopt;
    return out;
}

}  // namespace tarnel
