/*
 * Gates the poll check by the minute tick, which is used up first.
 */
#include "app/pollingidle.h"

#include "exchange/mailexchange.h"
#include "platform/clock.h"

namespace tarnel {

bool TPollingIdle::OnIdle() {
    if (!tick_.Due(clock_.TickCount())) return false;
    exchange_.PollCheck(clock_.Now());
    return true;
}

}  // namespace tarnel
