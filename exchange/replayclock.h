// TReplayClock: the virtual clock of a replayed call. It moves only when the replay port waits,
// so a call that took minutes replays in as long as its script needs to run.
#pragma once

#include "platform/clock.h"

namespace tarnel {

class TReplayClock final : public IClock {
  public:
    explicit TReplayClock(uint32_t now = 0) : now_(now) {}
    uint32_t TickCount() const override { return tick_; }
    uint32_t Now() const override { return now_ + (tick_ - kStart) / 1000; }
    void Advance(uint32_t ms) { tick_ += ms; }
    // Milliseconds since the replay began.
    uint32_t Elapsed() const { return tick_ - kStart; }

  private:
    static constexpr uint32_t kStart = 0x1000;
    uint32_t tick_ = kStart;
    uint32_t now_;
};

}  // namespace tarnel
