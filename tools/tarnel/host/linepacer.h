// Paces bytes to a line speed: at N bit/s a byte takes 10/N seconds (start, eight data bits,
// stop). The pacer keeps the moment the line is free again (`free_`): each byte sent moves it one
// byte time on. The bytes whose time has come may go at once, so a loop that wakes a little late
// catches up with the line instead of falling behind it for good; but a line that stood idle
// longer than kCatchUp saves nothing up: its next byte starts at the moment it is sent, so bursts
// are never faster than the line.
#pragma once

#include <chrono>
#include <cstddef>

namespace tarnel::tool {

class TLinePacer {
  public:
    using Clock = std::chrono::steady_clock;
    // How late the sender may be and still send the bytes it owes the line in one go.
    static constexpr auto kCatchUp = std::chrono::milliseconds(20);

    explicit TLinePacer(long bitsPerSecond) : bps_(bitsPerSecond) {}

    // How many bytes may go out now (any number when unpaced).
    size_t Allowed(Clock::time_point now);
    // `n` bytes went out at `now`.
    void Sent(size_t n, Clock::time_point now);
    // Milliseconds until the next byte may go (0 when one may go now).
    int WaitMs(Clock::time_point now) const;

  private:
    Clock::duration ByteTime() const;
    // The line's free moment, pulled up to no more than kCatchUp behind `now`.
    Clock::time_point FreeFrom(Clock::time_point now) const;

    long bps_;
    Clock::time_point free_{};
};

}  // namespace tarnel::tool
