/*
 * Ties a serial port to the event loop, so that waiting on the line still dispatches events.
 */
#include "exchange/modemport.h"

#include "platform/eventloop.h"

namespace tarnel {

TModemPort::TModemPort(uint16_t index, IEventLoop& loop, const TProfile* ports, IClock& clock)
    : TWinCommPort(index, kReceiveQueue, kSendQueue, ports, clock), loop_(loop) {}

int TModemPort::Idle() {
    loop_.DispatchOne();
    return 0;
}

}  // namespace tarnel
