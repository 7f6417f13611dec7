// TScriptedTcpHost: a host on the loopback address that plays a fixed part on every connection,
// for tests of how a caller copes with a host that misbehaves (floods, endless or broken telnet
// negotiation, silence, runs of 0xFF, a connection closed at a chosen moment).
//
// The part is a function run on the host's own thread with the connection: it sends through
// Send, waits with Pause or Await, and the connection is closed when it returns. Everything the
// caller sends is read all the while (so the caller is never held up by a full socket) and kept
// in Heard(). Send, Pause and Await answer false once the caller has closed the connection or
// the host is being stopped, so that an endless part ends with its caller.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tarnel::test {

class TScriptedTcpHost {
  public:
    class TLine {
      public:
        // Sends all of `bytes`; false when the caller is gone or the host stops first.
        bool Send(std::string_view bytes) {
            while (!bytes.empty()) {
                pollfd p{fd_, POLLIN | POLLOUT, 0};
                if (::poll(&p, 1, 50) < 0 && errno != EINTR) return false;
                if (!Drain(p.revents)) return false;
                if (!(p.revents & POLLOUT)) continue;
                ssize_t w = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return false;
                if (w > 0) bytes.remove_prefix(static_cast<size_t>(w));
            }
            return true;
        }
        // Reads what the caller sends for `ms`; false when the caller is gone or the host stops.
        bool Pause(int ms) {
            auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < end)
                if (!Poll()) return false;
            return true;
        }
        // Reads until the caller has sent `text` after what the last Await found (true), or for
        // at most `ms`.
        bool Await(std::string_view text, int ms) {
            auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < end) {
                size_t at = owner_.Heard().find(text, from_);
                if (at != std::string::npos) {
                    from_ = at + text.size();
                    return true;
                }
                if (!Poll()) return false;
            }
            return false;
        }

      private:
        friend class TScriptedTcpHost;
        TLine(TScriptedTcpHost& owner, int fd) : owner_(owner), fd_(fd) {}
        bool Poll() {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) < 0 && errno != EINTR) return false;
            return Drain(p.revents);
        }
        bool Drain(short revents) {
            if (owner_.stop_) return false;
            if (!(revents & (POLLIN | POLLHUP | POLLERR))) return true;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) return false;
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            std::lock_guard lock(owner_.mutex_);
            if (owner_.heard_.size() < kMaxHeard) owner_.heard_.append(buf, static_cast<size_t>(n));
            return true;
        }
        TScriptedTcpHost& owner_;
        int fd_;
        size_t from_ = 0;
    };
    using Part = std::function<void(TLine&)>;

    explicit TScriptedTcpHost(Part part) : part_(std::move(part)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TScriptedTcpHost() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    TScriptedTcpHost(const TScriptedTcpHost&) = delete;
    TScriptedTcpHost& operator=(const TScriptedTcpHost&) = delete;

    bool Ok() const { return port_ != 0; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    int Calls() const { return calls_; }
    std::string Heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }

  private:
    static constexpr size_t kMaxHeard = 1 << 20;

    void Serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++calls_;
            TLine line(*this, fd);
            part_(line);
            ::close(fd);
        }
    }

    Part part_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> calls_{0};
    mutable std::mutex mutex_;
    std::string heard_;
    std::thread thread_;
};

}  // namespace tarnel::test
