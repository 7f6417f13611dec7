// Paces bytes to a line speed: at N bit/s a byte takes 10/N seconds (start, eight data bits,
// stop). The pacer keeps a running budget from the moment the line last went idle, so bursts
// are not faster than the line and idle time is not saved up.
#pragma once

#include <chrono>
#include <cstddef>

namespace tarnel::tool {

class TLinePacer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit TLinePacer(long bitsPerSecond) : bps_(bitsPerSecond) {}

    // How many bytes may go out now (any number when unpaced).
    size_t Allowed(Clock::time_point now);
    // `n` bytes went out at `now`.
    void Sent(size_t n, Clock::time_point now);
    // Milliseconds until the next byte may go (0 when one may go now).
    int WaitMs(Clock::time_point now);

  private:
    long bps_;
    Clock::time_point start_{};
    long long sent_ = 0;  // bytes sent since start_
};

}  // namespace tarnel::tool
