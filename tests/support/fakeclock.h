// A clock for tests that moves only when told (Advance), starting near the wrap of the 32-bit
// tick counter so that wrap-safe comparisons are exercised.
#pragma once

#include "platform/clock.h"

namespace tarnel::test {

class TFakeClock final : public IClock {
  public:
    explicit TFakeClock(uint32_t startTick = 0xFFFF0000u, uint32_t now = 1700000000u)
        : tick_(startTick), start_(startTick), now_(now) {}
    uint32_t TickCount() const override { return tick_; }
    uint32_t Now() const override { return now_ + (tick_ - start_) / 1000; }
    void Advance(uint32_t ms) { tick_ += ms; }
    // Milliseconds since the clock was made.
    uint32_t Elapsed() const { return tick_ - start_; }

  private:
    uint32_t tick_;
    uint32_t start_;
    uint32_t now_;
};

}  // namespace tarnel::test
