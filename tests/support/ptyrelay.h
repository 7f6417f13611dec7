// TPtyRelay: two pseudo-terminal pairs joined by a relay thread, optionally paced.
//
// Side A and side B each get a slave device path (SlaveA(), SlaveB()) that a program opens as
// its serial port; whatever one side writes arrives at the other. With a rate (bytes per
// second, e.g. 11520 for 115,200 bit/s with 10 bits per character) each direction is held to
// that rate by a token bucket, so transfers run at a real line's speed; without one the relay
// passes bytes as fast as it can read them.
//
// The relay keeps a descriptor of each slave open for its whole life, so neither side sees a
// hang-up when the other closes or dies (a dead peer shows as a silent line), and both slaves
// start in raw mode (no echo). Used by the interop tests and by the benchmarks in bench/.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace tarnel::test {

class TPtyRelay {
  public:
    explicit TPtyRelay(uint32_t bytesPerSecond = 0) : rate_(bytesPerSecond) {
        ok_ = OpenPair(a_) && OpenPair(b_);
        if (ok_) thread_ = std::thread([this] { Loop(); });
    }
    ~TPtyRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (Pair* p : {&a_, &b_}) {
            if (p->master >= 0) ::close(p->master);
            if (p->slave >= 0) ::close(p->slave);
        }
    }
    TPtyRelay(const TPtyRelay&) = delete;
    TPtyRelay& operator=(const TPtyRelay&) = delete;

    bool Ok() const { return ok_; }
    const std::string& SlaveA() const { return a_.path; }
    const std::string& SlaveB() const { return b_.path; }
    // Bytes passed from A to B and from B to A so far.
    uint64_t BytesAtoB() const { return passed_[0]; }
    uint64_t BytesBtoA() const { return passed_[1]; }

  private:
    struct Pair {
        int master = -1;
        int slave = -1;
        std::string path;
    };
    struct Direction {
        int from = -1, to = -1;
        double tokens = 0;
        uint8_t buf[16384];
        size_t len = 0, off = 0;
    };

    static bool OpenPair(Pair& p) {
        char name[256];
        termios tio{};
        cfmakeraw(&tio);
        if (::openpty(&p.master, &p.slave, name, &tio, nullptr) != 0) return false;
        p.path = name;
        ::fcntl(p.master, F_SETFL, ::fcntl(p.master, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // Moves bytes in both directions, then sleeps in poll until one of them can go on: a
    // direction with an empty buffer waits for input, one whose output is full waits until the
    // other side can take more, and a paced one waits for its next token. (Waiting for input
    // only on directions that were empty before the writes would leave a just-emptied direction
    // asleep until the poll's time-out, holding an unpaced relay to a buffer per time-out.)
    void Loop() {
        Direction dirs[2];
        dirs[0].from = dirs[1].to = a_.master;
        dirs[0].to = dirs[1].from = b_.master;
        auto last = std::chrono::steady_clock::now();
        while (!stop_) {
            auto now = std::chrono::steady_clock::now();
            double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            pollfd fds[2];
            int waitMs = 20;
            for (int i = 0; i < 2; ++i) {
                Direction& d = dirs[i];
                if (rate_) {
                    d.tokens += dt * rate_;
                    // Allow at most a few milliseconds of burst.
                    double cap = rate_ / 200.0 + 1;
                    if (d.tokens > cap) d.tokens = cap;
                }
                if (d.len == d.off) {
                    ssize_t r = ::read(d.from, d.buf, sizeof d.buf);
                    d.off = 0;
                    d.len = r > 0 ? static_cast<size_t>(r) : 0;
                }
                if (d.len > d.off && (!rate_ || d.tokens >= 1)) {
                    size_t n = d.len - d.off;
                    if (rate_) n = std::min<size_t>(n, static_cast<size_t>(d.tokens));
                    ssize_t w = ::write(d.to, d.buf + d.off, n);
                    if (w > 0) {
                        d.off += static_cast<size_t>(w);
                        passed_[i] += static_cast<uint64_t>(w);
                        if (rate_) d.tokens -= static_cast<double>(w);
                    }
                }
                fds[i] = {d.from, POLLIN, 0};
                if (d.len > d.off) {
                    if (rate_ && d.tokens < 1) {
                        fds[i].fd = -1;
                        waitMs = 1;
                    } else {
                        // Output full: wait until it can take more (briefly, in case the
                        // device never says so).
                        fds[i] = {d.to, POLLOUT, 0};
                        waitMs = std::min(waitMs, 5);
                    }
                }
            }
            ::poll(fds, 2, waitMs);
        }
    }

    uint32_t rate_;
    bool ok_ = false;
    Pair a_, b_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> passed_[2] = {0, 0};
    std::thread thread_;
};

}  // namespace tarnel::test
