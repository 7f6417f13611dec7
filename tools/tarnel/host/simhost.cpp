/*
 * Drives a simulated modem line over a pseudo-terminal from one poll loop. Caller bytes go through
 * modem_ to host_; modem replies and session output share out_, which Flush writes no faster than
 * pacer_ allows. HangUp sets a flag that Run handles at the top of its next pass, and an optional
 * close of the line then follows in timed steps.
 */
#include "tools/tarnel/host/simhost.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace tarnel::tool {
namespace {

// Stop reading a transfer program beyond this much queued for the line: half a second of line
// time (at least 4 KiB), about what a modem buffers, so that a cancelled transfer stops soon.
size_t MaxQueued(long speed) {
    // At 115200 this gives 5760 bytes; at 9600 it would give 480, so the 4096 minimum applies. A
    // speed of 0 means no line rate and uses a fixed limit.
    return speed > 0 ? std::max<size_t>(4096, static_cast<size_t>(speed) / 20) : 64 * 1024;
}
constexpr auto kCloseDelay = std::chrono::milliseconds(250);

}  // namespace

TSimHost::TSimHost(const THostOptions& options)
    : options_(options),
      faults_(options),
      pacer_(options.speed),
      modem_(*this, faults_, options.speed, options.guardMs),
      host_(*this, options) {}

// Modem text skips the fault filter and is queued even outside a call, unlike Send.
void TSimHost::ToCaller(std::string_view text) {
    out_.append(text);
}

void TSimHost::ToHost(std::string_view data) {
    host_.FromCaller(data);
}

void TSimHost::CallUp() {
    std::fprintf(stderr, "tarnel host: call connected\n");
    host_.CallUp();
}

void TSimHost::CallDown() {
    std::fprintf(stderr, "tarnel host: caller hung up\n");
    host_.CallDown();
}

void TSimHost::Send(std::string_view text) {
    if (!modem_.InCall() || hangUp_) return;
    std::string data(text);
    if (faults_.Filter(data)) hangUp_ = true;
    out_ += data;
}

void TSimHost::HangUp() {
    // Deferred because this can be reached from inside modem_.FromCaller, by way of ToHost;
    // dropping the carrier here would re-enter the modem.
    hangUp_ = true;
}

void TSimHost::TransferStarted() {
    faults_.TransferStarted();
}

void TSimHost::TransferEnded() {
    faults_.TransferEnded();
}

void TSimHost::Flush(int master) {
    auto now = THayesModem::Clock::now();
    size_t n = std::min(out_.size(), pacer_.Allowed(now));
    if (n == 0) return;
    ssize_t w = ::write(master, out_.data(), n);
    if (w > 0) {
        out_.erase(0, static_cast<size_t>(w));
        // The pacer is charged for what was really written: if 200 bytes are allowed and write
        // takes 150, the rest stays queued and uncharged.
        pacer_.Sent(static_cast<size_t>(w), now);
    }
}

int TSimHost::Run(int& master, volatile bool& stop) {
    bool open = false;
    while (!stop) {
        auto now = THayesModem::Clock::now();
        if (hangUp_) {
            hangUp_ = false;
            host_.CallDown();
            modem_.CarrierLost();
            std::fprintf(stderr, "tarnel host: carrier dropped\n");
            closePending_ = options_.hangupCloses && reopen_;
            // The maximum time means "not scheduled yet": the delay starts when out_ has emptied,
            // not at the carrier drop.
            closeAt_ = THayesModem::Clock::time_point::max();
        }
        if (closePending_ && out_.empty() && closeAt_ == THayesModem::Clock::time_point::max())
            closeAt_ = now + kCloseDelay;
        if (closePending_ && now >= closeAt_) {
            closePending_ = false;
            ::close(master);
            // master is the caller's variable, so the owner sees the new descriptor, or the
            // negative value on failure.
            master = reopen_();
            if (master < 0) return 1;
            modem_.PortClosed();
            open = false;
            std::fprintf(stderr, "tarnel host: line closed, a new one is ready\n");
            continue;
        }
        modem_.Tick(now);
        pollfd fds[2] = {{master, POLLIN, 0}, {-1, POLLIN, 0}};
        int wait = 1000;
        if (!out_.empty()) {
            int pace = pacer_.WaitMs(now);
            // POLLOUT is requested only when the pacer permits sending; otherwise a writable line
            // would wake poll at once and the loop would spin.
            if (pace == 0)
                fds[0].events |= POLLOUT;
            else
                wait = std::min(wait, pace);
        }
        int timer = modem_.NextTimerMs(now);
        if (timer >= 0) wait = std::min(wait, timer);
        TTransferChild* child = host_.Transfer();
        if (child && child->OutFd() >= 0 && out_.size() < MaxQueued(options_.speed))
            fds[1].fd = child->OutFd();
        if (!open) wait = std::min(wait, 50);
        // closeAt_ is not among the timers above, so short waits keep the close on time.
        if (closePending_) wait = std::min(wait, 50);
        int r = ::poll(fds, 2, wait);
        if (r < 0 && errno != EINTR) return 1;
        // poll may have slept up to a second, so the modem needs a fresh time for the bytes just
        // read.
        now = THayesModem::Clock::now();
        if (fds[0].revents & POLLHUP) {
            // Nobody has the device open: after a close, the call ends like a dropped DTR.
            if (open) {
                std::fprintf(stderr, "tarnel host: device closed\n");
                host_.CallDown();
                modem_.PortClosed();
                out_.clear();
                hangUp_ = false;
            }
            open = false;
            ::usleep(50000);
            continue;
        }
        if (r > 0 || !open) open = true;
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) modem_.FromCaller(std::string_view(buf, static_cast<size_t>(n)), now);
        }
        // What the caller sent may have ended the call and the transfer with it.
        child = host_.Transfer();
        if (child && fds[1].fd >= 0 && child->OutFd() == fds[1].fd &&
            (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            std::string data;
            if (!child->Read(data)) {
                host_.TransferDone();
            } else if (!data.empty()) {
                Send(data);
            }
        }
        if (fds[0].revents & POLLOUT) Flush(master);
        // A transfer program that ended with its output already read (and no poll on it).
        child = host_.Transfer();
        if (child && child->OutFd() < 0) host_.TransferDone();
    }
    return 0;
}

}  // namespace tarnel::tool
