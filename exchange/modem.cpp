/*
 * Collects a modem command in a bounded buffer and writes text to the line in pieces, letting the
 * port idle whenever its queue takes nothing.
 */
#include "exchange/modem.h"

#include <algorithm>

#include "cpp_all/commerror.h"
#include "platform/eventloop.h"

namespace tarnel {

void TModem::Append(std::string_view text) {
    // Text beyond the limit is cut without an error: with 250 characters buffered, 6 more fit.
    size_t room = kCommandMax - std::min(kCommandMax, command_.size());
    command_.append(text.substr(0, room));
}

void TModem::ToneDial(std::string_view number) {
    Append("D");
    Append("T");
    Append(number);
}

int TModem::Send() {
    std::string line = "AT" + command_ + "\r";
    command_.clear();
    return Transmit(line);
}

int TModem::Transmit(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t left = text.size();
    std::weak_ptr<bool> alive = alive_;
    IClock& clock = Clock();
    uint32_t lastProgress = clock.TickCount();
    while (left > 0) {
        int n = Write(p, static_cast<int>(std::min<size_t>(left, 0x7FFF)));
        if (n > 0) {
            p += n;
            left -= static_cast<size_t>(n);
            lastProgress = clock.TickCount();
            continue;
        }
        if (Port().LastError() == CommError::Failed) return CommError::Failed;
        // Time counts from the last accepted byte, so a slow line that keeps moving may take
        // longer in total.
        if (TicksElapsed(lastProgress, clock.TickCount()) >= kWriteLimitMs)
            return CommError::QueueFull;
        if (int r = Idle(); r < 0) return r;
        // Must come before Port() is used again, since the object may be gone.
        if (alive.expired()) return CommError::Failed;
        Port().WaitOutput(kPollSliceMs);
    }
    return 0;
}

}  // namespace tarnel
