// TPollingIdle: the program's idle action for polling.
//
// The application calls OnIdle whenever its event loop is about to wait. Once per minute of the
// tick count (TIdleTick: the first minute of up-time excepted, a wrap of the tick count counts as
// a new minute) it hands the calendar time to the call manager's poll check, which starts a due
// fetch unless a call is running. So a fetch that fell due during a call waits for the first
// minute tick after the call has ended.
#pragma once

#include "app/idletick.h"

namespace tarnel {

class IClock;
class TMailExchange;

class TPollingIdle {
  public:
    TPollingIdle(TMailExchange& exchange, const IClock& clock)
        : exchange_(exchange), clock_(clock) {}

    // Answers whether the poll check ran.
    bool OnIdle();

  private:
    TMailExchange& exchange_;
    const IClock& clock_;
    TIdleTick tick_;
};

}  // namespace tarnel
