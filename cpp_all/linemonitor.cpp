/*
 * Keeps a packed copy of a port's line states. Refresh replaces the whole copy, while SetDtr and
 * SetRts patch only their own slot with the port's answer, so the other slots stay as old as the
 * last Refresh.
 */
#include "cpp_all/linemonitor.h"

#include <algorithm>

#include "cpp_all/commport.h"
#include "platform/eventloop.h"

namespace tarnel {

TLineMonitor::TLineMonitor(TCommPort& port) : port_(port) {
    Refresh();
    port_.GetFlow(rxFlow_, txFlow_);
    oldRxFlow_ = rxFlow_;
    oldTxFlow_ = txFlow_;
}

TLineMonitor::~TLineMonitor() {
    port_.SetFlow(oldRxFlow_, oldTxFlow_);
}

void TLineMonitor::Refresh() {
    port_.LineSnapshot(snapshot_);
}

int TLineMonitor::SetFlow(int rxType, int txType) {
    rxFlow_ = rxType;
    txFlow_ = txType;
    return port_.SetFlow(rxType, txType);
}

void TLineMonitor::Put(int slot, int value) {
    uint8_t& b = snapshot_[slot / 4];
    int shift = 2 * (slot % 4);
    // Slot 5 lies in byte 1 at shift 2; storing 2 clears bits 2 and 3, then sets bit 3.
    b = static_cast<uint8_t>((b & ~(3 << shift)) | ((value & 3) << shift));
}

int TLineMonitor::SetDtr(int value) {
    int v = port_.Line(LineId::Dtr, value);
    Put(0, v);
    return v;
}

int TLineMonitor::SetRts(int value) {
    int v = port_.Line(LineId::Rts, value);
    Put(1, v);
    return v;
}

void TLineMonitor::SendBreak(uint32_t ms) {
    port_.Line(LineId::Break, 1);
    IClock& clock = port_.Clock();
    uint32_t start = clock.TickCount();
    for (;;) {
        uint32_t elapsed = TicksElapsed(start, clock.TickCount());
        if (elapsed >= ms) break;
        // A negative answer ends the wait early, but the break is still released below.
        if (port_.Idle() < 0) break;
        port_.Sleep(std::min(kPollSliceMs, ms - elapsed));
    }
    port_.Line(LineId::Break, 0);
}

}  // namespace tarnel
