// TModemPort: the serial port of a call. A TWinCommPort with a receive queue of 8192 bytes and a
// send queue of 256 bytes whose Idle lets the owner's event loop dispatch one waiting event, so
// that the windows stay alive while the link waits (during a transfer, a break, a drain).
#pragma once

#include "cpp_all/wincommport.h"

namespace tarnel {

class IEventLoop;

class TModemPort final : public TWinCommPort {
  public:
    static constexpr uint16_t kReceiveQueue = 8192;
    static constexpr uint16_t kSendQueue = 256;

    // Port `index` (0 = COM1), its device from the "Ports" section of `ports` when given.
    TModemPort(uint16_t index, IEventLoop& loop, const TProfile* ports, IClock& clock);

    int Idle() override;

  private:
    IEventLoop& loop_;
};

}  // namespace tarnel
