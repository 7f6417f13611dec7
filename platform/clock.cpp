/*
 * Reads the system's monotonic and calendar clocks as 32-bit counts.
 */
#include "platform/clock.h"

#include <ctime>

namespace tarnel {

uint32_t TSystemClock::TickCount() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Summed in 64 bits, then cut: 4294967 s and 296 ms make 2^32, which returns 0.
    uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint32_t TSystemClock::Now() const {
    return static_cast<uint32_t>(std::time(nullptr));
}

IClock& SystemClock() {
    static TSystemClock clock;
    return clock;
}

}  // namespace tarnel
