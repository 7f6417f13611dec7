// The per-user key that protects the passwords of the mail services.
//
// A password is stored sealed with libsodium's crypto_secretbox (XSalsa20-Poly1305): a fresh
// 24-byte nonce, then the 16-byte authenticator and the encrypted bytes. The 32-byte key lives in
// the configuration directory ($XDG_CONFIG_HOME/tarnelmail/key), never beside the data files, so a
// copied data directory carries no readable password. The key file is created on the first Seal
// with mode 0600 in a directory of mode 0700; Open never creates one (a missing key cannot open
// anything sealed before).
//
// The key is read at first use and kept in memory locked away from swap; it is wiped when the
// vault goes away.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

class TPasswordVault {
  public:
    // `keyPath`: the key file; empty means DefaultKeyPath().
    explicit TPasswordVault(std::string keyPath = {});
    ~TPasswordVault();
    TPasswordVault(const TPasswordVault&) = delete;
    TPasswordVault& operator=(const TPasswordVault&) = delete;

    static std::string DefaultKeyPath();
    const std::string& KeyPath() const { return path_; }

    // The sealed form of `password` (nonce, authenticator, cipher text), or nullopt when no key
    // can be read or created (LastError() then holds the errno, EINVAL for a damaged key file).
    std::optional<std::string> Seal(std::string_view password);
    // The password, or nullopt when there is no key or the bytes were not sealed under it.
    std::optional<std::string> Open(std::string_view sealed);

    int LastError() const { return error_; }

    // How many bytes sealing adds to a password.
    static size_t Overhead();

  private:
    bool LoadKey(bool create);

    std::string path_;
    unsigned char* key_ = nullptr;  // sodium_malloc'd, kKeyBytes long
    int error_ = 0;
};

}  // namespace tarnel
