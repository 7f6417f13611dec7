// TPollSchedule: when the next polled fetches are due.
//
// Two intervals in minutes (0 = off), one for the default service and one for all usable
// services, and the times (seconds since 1970, 0 = none) when each is due next. A due time is the
// start time plus the interval, in 32 bits. Check runs from the idle action once per minute:
// nothing while a call runs; a due "all" fetch goes first, and when it is made a default fetch
// due within the next minute is pushed a whole interval on, so that the two do not follow each
// other; otherwise a due default fetch. A due time moves on even when its fetch cannot start.
//
// The polling dialog's lists show 14 interval choices; PositionOf maps any number of minutes to
// a list position by ranges (a value written by hand shows as the nearest choice below it, and
// -1 for 960 minutes or more, which has no position), MinutesAt maps back.
#pragma once

#include <cstdint>

namespace tarnel {

class TPollSchedule {
  public:
    static constexpr int kChoices = 14;

    enum class Due { None, All, Default };

    void SetIntervals(int16_t defaultMinutes, int16_t allMinutes) {
        defaultMinutes_ = defaultMinutes;
        allMinutes_ = allMinutes;
    }
    // Both due times from `now`.
    void Restart(uint32_t now);
    // Which fetch to start now (and the due times moved on), given whether a call runs.
    Due Check(uint32_t now, bool busy);

    static uint32_t DueTime(int16_t minutes, uint32_t t);
    static int PositionOf(int minutes);
    static int MinutesAt(int position);

    int16_t DefaultMinutes() const { return defaultMinutes_; }
    int16_t AllMinutes() const { return allMinutes_; }
    uint32_t NextDefault() const { return nextDefault_; }
    uint32_t NextAll() const { return nextAll_; }

  private:
    int16_t defaultMinutes_ = 0;
    int16_t allMinutes_ = 0;
    uint32_t nextDefault_ = 0;
    uint32_t nextAll_ = 0;
};

}  // namespace tarnel
