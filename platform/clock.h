// Time sources, passed in so that tests can drive time by hand.
//
// TickCount is a monotonic millisecond counter that wraps at 2^32 like the classic tick count;
// compare ticks only through TicksElapsed / TickReached, which are wrap-safe. Now gives calendar
// time in seconds since 1970 (unsigned 32-bit, as the data files store it).
#pragma once

#include <cstdint>

namespace tarnel {

class IClock {
  public:
    virtual ~IClock() = default;
    virtual uint32_t TickCount() const = 0;  // milliseconds, monotonic, wraps
    virtual uint32_t Now() const = 0;        // seconds since 1970, UTC
};

// The real clocks: CLOCK_MONOTONIC and the system time.
class TSystemClock final : public IClock {
  public:
    uint32_t TickCount() const override;
    uint32_t Now() const override;
};

// A process-wide system clock for code that has no clock passed in (the program's entry, tools).
IClock& SystemClock();

// Milliseconds from `since` to `now`, correct across one wrap of the counter.
inline uint32_t TicksElapsed(uint32_t since, uint32_t now) {
    return now - since;
}
// Whether `deadline` has been reached at `now` (deadlines less than 2^31 ms ahead).
inline bool TickReached(uint32_t deadline, uint32_t now) {
    return static_cast<int32_t>(now - deadline) >= 0;
}

}  // namespace tarnel
