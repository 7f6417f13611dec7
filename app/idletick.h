// The once-a-minute idle tick that drives polling.
//
// Whenever the program is idle it asks Due() with the millisecond tick count. The tick is due when
// the whole-minute count (ticks / 60000) differs from the last count it acted on: so at most once
// per minute, and only while idle. The count starts at 0, so nothing is due in the first minute
// of up-time. When the 32-bit tick count wraps (after about 49.7 days) the minute count falls back
// to 0; that is a new minute too, so polling goes on instead of stopping for another 49 days.
#pragma once

#include <cstdint>

namespace tarnel {

inline constexpr uint32_t kTicksPerMinute = 60000;

class TIdleTick {
  public:
    // Whether the polling check should run now; when it should, the minute is taken.
    bool Due(uint32_t tickCount) {
        uint32_t minute = tickCount / kTicksPerMinute;
        if (minute == lastMinute_) return false;
        lastMinute_ = minute;
        return true;
    }

  private:
    uint32_t lastMinute_ = 0;
};

}  // namespace tarnel
