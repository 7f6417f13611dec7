#include "tools/tarnel/host/linepacer.h"

#include <limits>

namespace tarnel::tool {

size_t TLinePacer::Allowed(Clock::time_point now) {
    if (bps_ <= 0) return std::numeric_limits<size_t>::max();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
    long long due = us * bps_ / 10 / 1000000;
    if (due > sent_ + 1) {
        // The line was idle: start the budget again rather than allow a burst.
        start_ = now;
        sent_ = 0;
        return 1;
    }
    return static_cast<size_t>(due - sent_ + 1);
}

void TLinePacer::Sent(size_t n, Clock::time_point now) {
    (void)now;
    sent_ += static_cast<long long>(n);
}

int TLinePacer::WaitMs(Clock::time_point now) {
    if (bps_ <= 0) return 0;
    long long us = (sent_ * 10 * 1000000) / bps_;
    auto next = start_ + std::chrono::microseconds(us);
    if (next <= now) return 0;
    return static_cast<int>(
               std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) +
           1;
}

}  // namespace tarnel::tool
