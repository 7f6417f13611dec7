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
//
// With a one-way delay as well (TPtyRelay(rate, delayMs)) the relay plays a line with a
// transmission time: bytes go out of each side at the line rate, held back at the sender as a
// UART would hold them, and arrive at the other side `delayMs` later, so a protocol that waits
// for each answer pays a round trip of twice the delay per packet.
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
#include <deque>
#include <string>
#include <thread>

namespace tarnel::test {

class TPtyRelay {
  public:
    explicit TPtyRelay(uint32_t bytesPerSecond = 0, uint32_t delayMs = 0)
        : rate_(bytesPerSecond), delayMs_(delayMs) {
        ok_ = OpenPair(a_) && OpenPair(b_);
        if (ok_) thread_ = std::thread([this] { delayMs_ ? DelayLoop() : Loop(); });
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

    // The line with a delay: per direction, the chunks on their way with the time each
    // arrives, and the time until which the sending side's line is busy with what it sent.
    void DelayLoop() {
        using Clock = std::chrono::steady_clock;
        struct Chunk {
            Clock::time_point at;
            std::string bytes;
            size_t off = 0;
        };
        struct Way {
            int from = -1, to = -1;
            std::deque<Chunk> flight;
            Clock::time_point busyUntil;
            bool backlog = false;  // reading stopped at the line's pace, not for want of bytes
        } ways[2];
        ways[0].from = ways[1].to = a_.master;
        ways[0].to = ways[1].from = b_.master;
        const auto delay = std::chrono::milliseconds(delayMs_);
        // Read no further ahead of the line than this: the rest waits in the sender's queue.
        const auto ahead = std::chrono::milliseconds(5);
        const double perByte = rate_ ? 1.0 / rate_ : 0;
        uint8_t buf[4096];
        while (!stop_) {
            auto now = Clock::now();
            auto next = now + std::chrono::milliseconds(20);
            pollfd fds[2];
            for (int i = 0; i < 2; ++i) {
                Way& w = ways[i];
                fds[i] = {-1, 0, 0};
                // A line that had bytes waiting kept sending while this thread was late to
                // wake; one that had none was idle.
                if (w.busyUntil < now && !w.backlog) w.busyUntil = now;
                while (w.busyUntil <= now + ahead) {
                    // Only what the line can take before `ahead` runs out.
                    auto left = std::chrono::duration<double>(now + ahead - w.busyUntil).count();
                    size_t room =
                        rate_ ? std::max<size_t>(1, static_cast<size_t>(left * rate_)) : sizeof buf;
                    ssize_t r = ::read(w.from, buf, std::min(room, sizeof buf));
                    if (r <= 0) break;
                    w.busyUntil += std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(perByte * static_cast<double>(r)));
                    w.flight.push_back(
                        {w.busyUntil + delay,
                         std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(r))});
                }
                w.backlog = w.busyUntil > now + ahead;
                if (w.backlog)
                    next = std::min(next, w.busyUntil - ahead);
                else
                    fds[i] = {w.from, POLLIN, 0};
                while (!w.flight.empty() && w.flight.front().at <= now) {
                    Chunk& c = w.flight.front();
                    ssize_t n = ::write(w.to, c.bytes.data() + c.off, c.bytes.size() - c.off);
                    if (n <= 0) break;
                    c.off += static_cast<size_t>(n);
                    passed_[i] += static_cast<uint64_t>(n);
                    if (c.off < c.bytes.size()) break;
                    w.flight.pop_front();
                }
                if (!w.flight.empty())
                    next = std::min(
                        next, std::max(w.flight.front().at, now + std::chrono::milliseconds(1)));
            }
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            ::poll(fds, 2, static_cast<int>(std::clamp<long long>(wait.count(), 0, 20)));
        }
    }

    uint32_t rate_;
    uint32_t delayMs_ = 0;
    bool ok_ = false;
    Pair a_, b_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> passed_[2] = {0, 0};
    std::thread thread_;
};

}  // namespace tarnel::test
