/*
 * Works out when polled fetches fall due, and converts interval lengths to list positions and
 * back.
 */
#include "exchange/pollschedule.h"

namespace tarnel {
namespace {

constexpr int kMinutes[TPollSchedule::kChoices] = {0,  5,   10,  15,  30,  45,  60,
                                                   90, 120, 180, 240, 360, 480, 720};

// The signed difference keeps the order right across the 32-bit wrap: due 0xFFFFFFF0 and now 0x10
// differ by 32, so the time is reached.
bool Reached(uint32_t due, uint32_t now) {
    return static_cast<int32_t>(now - due) >= 0;
}

}  // namespace

uint32_t TPollSchedule::DueTime(int16_t minutes, uint32_t t) {
    if (minutes == 0) return 0;
    return t + static_cast<uint32_t>(static_cast<int32_t>(minutes) * 60);
}

void TPollSchedule::Restart(uint32_t now) {
    nextDefault_ = DueTime(defaultMinutes_, now);
    nextAll_ = DueTime(allMinutes_, now);
}

TPollSchedule::Due TPollSchedule::Check(uint32_t now, bool busy) {
    if (busy) return Due::None;
    if (nextAll_ != 0 && Reached(nextAll_, now)) {
        nextAll_ = DueTime(allMinutes_, now);
        // With now 1000, a default fetch due at 1030 is pushed on, one due at 1061 stays.
        if (nextDefault_ != 0 && Reached(nextDefault_, now + 60))
            nextDefault_ = DueTime(defaultMinutes_, now);
        return Due::All;
    }
    if (nextDefault_ != 0 && Reached(nextDefault_, now)) {
        nextDefault_ = DueTime(defaultMinutes_, now);
        return Due::Default;
    }
    return Due::None;
}

// Integer division rounds down within a range: 50 gives 50 / 15 + 2 = 5, which MinutesAt turns
// into 45.
int TPollSchedule::PositionOf(int m) {
    int pos;
    if (m < 30)
        pos = m / 5;
    else if (m < 90)
        pos = m / 15 + 2;
    else if (m < 120)
        pos = 7;
    else if (m < 360)
        pos = m / 60 + 6;
    else if (m < 480)
        pos = 11;
    else
        pos = m / 240 + 10;
    return pos >= 0 && pos < kChoices ? pos : -1;
}

int TPollSchedule::MinutesAt(int position) {
    return position >= 0 && position < kChoices ? kMinutes[position] : 0;
}

}  // namespace tarnel
