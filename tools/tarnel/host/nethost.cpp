/*
 * Serves mail sessions over TCP, one connection at a time, from a single poll loop. Run accepts a
 * call, feeds received bytes to host_ (through the telnet codec if enabled) and relays a transfer
 * program's output back. Session text and program output both pass through Send, which applies the
 * faults and appends to out_; Flush empties that queue as the socket allows. Hanging up is a flag
 * that Run acts on once out_ is empty, so the last words still go out.
 */
#include "tools/tarnel/host/nethost.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarnel::tool {
namespace {

// Stop reading a transfer program beyond this much queued for the connection.
constexpr size_t kMaxQueued = 64 * 1024;

bool Loopback(const sockaddr* a) {
    if (a->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr) >> 24) == 127;
    if (a->sa_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

}  // namespace

TNetHost::TNetHost(const THostOptions& options)
    : options_(options), faults_(options), host_(*this, options) {}

int TNetHost::Listen(const std::string& address, std::string& bound) {
    std::string host = address, port;
    // Brackets keep an IPv6 address apart from the port: in "[::1]:2323" the bracket closes at 4,
    // so the port starts at 6 and the host is the 3 characters from 1. Without a port the string
    // stays empty and is refused below.
    if (!host.empty() && host[0] == '[') {
        size_t close = host.find(']');
        port = close != std::string::npos && close + 1 < host.size() ? host.substr(close + 2) : "";
        host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (size_t colon = host.rfind(':'); colon != std::string::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    if (host.empty() || port.empty()) {
        std::fprintf(stderr, "tarnel host: --listen takes ADDRESS:PORT, e.g. 127.0.0.1:2323\n");
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list); rc != 0) {
        std::fprintf(stderr, "tarnel host: cannot listen on %s: %s\n", address.c_str(),
                     ::gai_strerror(rc));
        return -1;
    }
    int fd = -1;
    std::string cause = "no address";
    // The first loopback address that can be bound wins. If none can, cause holds the reason for
    // the last one tried.
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        if (!Loopback(a->ai_addr)) {
            cause = "not a loopback address (the practice host serves this machine only)";
            continue;
        }
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, 0);
        int one = 1;
        if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (fd >= 0 && (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 4) != 0)) {
            cause = std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(list);
    if (fd < 0) {
        std::fprintf(stderr, "tarnel host: cannot listen on %s: %s\n", address.c_str(),
                     cause.c_str());
        return -1;
    }
    // The address is read back from the socket because port 0 lets the system choose; bound then
    // shows the real port.
    sockaddr_storage at{};
    socklen_t len = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
    char name[NI_MAXHOST], service[NI_MAXSERV];
    ::getnameinfo(reinterpret_cast<sockaddr*>(&at), len, name, sizeof name, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV);
    bound = at.ss_family == AF_INET6 ? "[" + std::string(name) + "]:" + service
                                     : std::string(name) + ":" + service;
    return fd;
}

// Once a hang-up is pending, new output is discarded so that the queue can drain. Faults are
// applied before telnet encoding and so act on the plain bytes; what Filter leaves in data is
// queued even when it asks for a drop.
void TNetHost::Send(std::string_view text) {
    if (conn_ < 0 || hangUp_) return;
    std::string data(text);
    if (faults_.Filter(data)) hangUp_ = true;
    if (telnet_)
        telnet_->Encode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out_);
    else
        out_ += data;
}

void TNetHost::HangUp() {
    hangUp_ = true;
}

void TNetHost::TransferStarted() {
    faults_.TransferStarted();
}

void TNetHost::TransferEnded() {
    faults_.TransferEnded();
}

void TNetHost::Accept(int listener) {
    conn_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (conn_ < 0) return;
    int one = 1;
    ::setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    out_.clear();
    hangUp_ = false;
    std::fprintf(stderr, "tarnel host: call connected\n");
    if (options_.telnet) {
        // The negotiation is queued before CallUp, so it goes out ahead of the login prompt and
        // does not pass through the fault filter.
        telnet_ = std::make_unique<TTelnetCodec>(TTelnetCodec::HostPolicy());
        telnet_->AskLocal(TTelnetCodec::kBinary, out_);
        telnet_->AskRemote(TTelnetCodec::kBinary, out_);
        telnet_->AskLocal(TTelnetCodec::kSga, out_);
    }
    // Must precede CallUp, whose greeting already goes through the filter.
    faults_.CallStarted();
    host_.CallUp();
}

void TNetHost::FromCaller(const char* data, size_t n) {
    if (!telnet_) return host_.FromCaller(std::string_view(data, n));
    std::string plain;
    // Decode also gets out_ for its replies. A chunk of pure negotiation yields no plain text and
    // does not reach the session.
    telnet_->Decode(reinterpret_cast<const uint8_t*>(data), n, plain, out_);
    if (!plain.empty()) host_.FromCaller(plain);
}

void TNetHost::Flush() {
    while (!out_.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that could end the process. A partial send keeps the remainder for the next POLLOUT.
        ssize_t w = ::send(conn_, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (w <= 0) {
            if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                out_.clear();  // the caller is gone; the read side ends the call
            return;
        }
        out_.erase(0, static_cast<size_t>(w));
    }
}

// CallDown comes first to kill a running transfer. Dropping the codec makes the next call
// negotiate from the start.
void TNetHost::EndCall(const char* why) {
    std::fprintf(stderr, "tarnel host: %s\n", why);
    host_.CallDown();
    ::close(conn_);
    conn_ = -1;
    telnet_.reset();
    out_.clear();
    hangUp_ = false;
}

int TNetHost::Run(int listener, volatile bool& stop) {
    while (!stop) {
        if (conn_ < 0) {
            // The 200 ms limit lets the loop notice stop while nobody calls.
            pollfd p{listener, POLLIN, 0};
            int r = ::poll(&p, 1, 200);
            if (r < 0 && errno != EINTR) return 1;
            if (r > 0) Accept(listener);
            continue;
        }
        if (hangUp_ && out_.empty()) {
            EndCall("carrier dropped");
            continue;
        }
        pollfd fds[2] = {{conn_, POLLIN, 0}, {-1, POLLIN, 0}};
        if (!out_.empty()) fds[0].events |= POLLOUT;
        TTransferChild* child = host_.Transfer();
        // At the limit the program's output is left unread, so a slow caller holds the program
        // back. A descriptor of -1 is ignored by poll.
        if (child && child->OutFd() >= 0 && out_.size() < kMaxQueued) fds[1].fd = child->OutFd();
        int r = ::poll(fds, 2, 200);
        if (r < 0 && errno != EINTR) return 1;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[16384];
            ssize_t n = ::recv(conn_, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                EndCall("caller hung up");
                continue;
            }
            if (n > 0) FromCaller(buf, static_cast<size_t>(n));
        }
        // Fetched again because the caller's bytes may have changed the transfer; the descriptor
        // must still be the one that was polled.
        child = host_.Transfer();
        if (child && fds[1].fd >= 0 && child->OutFd() == fds[1].fd &&
            (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            std::string data;
            if (!child->Read(data))
                host_.TransferDone();
            else if (!data.empty())
                Send(data);
        }
        if (conn_ >= 0) Flush();
        child = host_.Transfer();
        // A child whose output is already closed cannot wake poll, so it is finished here.
        if (child && child->OutFd() < 0) host_.TransferDone();
    }
    if (conn_ >= 0) EndCall("stopped");
    return 0;
}

}  // namespace tarnel::tool
