#include "tools/tarnel/host/linepacer.h"

#include <algorithm>
#include <limits>

namespace tarnel::tool {

TLinePacer::Clock::duration TLinePacer::ByteTime() const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL) /
                                                       bps_);
}

TLinePacer::Clock::time_point TLinePacer::FreeFrom(Clock::time_point now) const {
    return std::max(free_, now - kCatchUp);
}

size_t TLinePacer::Allowed(Clock::time_point now) {
    if (bps_ <= 0) return std::numeric_limits<size_t>::max();
    Clock::time_point from = FreeFrom(now);
    if (from > now) return 0;
    // Every byte whose start time has come, the one starting now included.
    return static_cast<size_t>((now - from) / ByteTime()) + 1;
}

void TLinePacer::Sent(size_t n, Clock::time_point now) {
    if (bps_ <= 0) return;
    free_ = FreeFrom(now) + ByteTime() * static_cast<long long>(n);
}

int TLinePacer::WaitMs(Clock::time_point now) const {
    if (bps_ <= 0) return 0;
    Clock::time_point from = FreeFrom(now);
    if (from <= now) return 0;
    // Rounded up, so that a wake-up never comes before the byte may go.
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(from - now).count();
    return static_cast<int>((us + 999) / 1000);
}

}  // namespace tarnel::tool
