// TLineMonitor: flow control and the modem control lines of a port, and a snapshot of them.
//
// It remembers the port's flow-control setting when made and puts it back when destroyed. The
// snapshot packs sixteen 2-bit line values (0 off, 1 on, 2 unknown), four per byte from the low
// bits up; Refresh takes a new one (which also clears the port's accumulated errors and events).
#pragma once

#include <cstdint>

namespace tarnel {

class TCommPort;

class TLineMonitor {
  public:
    explicit TLineMonitor(TCommPort& port);
    ~TLineMonitor();
    TLineMonitor(const TLineMonitor&) = delete;
    TLineMonitor& operator=(const TLineMonitor&) = delete;

    void Refresh();
    // Stores the pair and sets it on the port; answers the port's code.
    int SetFlow(int rxType, int txType);
    // Line 3 / 4 with `value` (-1 only reads); the answer is stored in the snapshot.
    int SetDtr(int value);
    int SetRts(int value);
    // Holds the break condition for `ms` milliseconds, calling Idle while it waits.
    void SendBreak(uint32_t ms);

    int Dtr() const { return Get(0); }
    int Rts() const { return Get(1); }
    int BreakState() const { return Get(2); }
    int Dsr() const { return Get(3); }
    int Cts() const { return Get(4); }
    int Ri() const { return Get(5); }
    int Dcd() const { return Get(6); }
    int DcdChanged() const { return Get(7); }
    int RingEvent() const { return Get(8); }
    int CtsChanged() const { return Get(9); }
    int DsrChanged() const { return Get(10); }
    int BreakDetected() const { return Get(11); }
    int ParityError() const { return Get(12); }
    int FramingError() const { return Get(13); }
    int RxOverflow() const { return Get(14); }
    int Overrun() const { return Get(15); }

    const uint8_t* Snapshot() const { return snapshot_; }
    int RxFlow() const { return rxFlow_; }
    int TxFlow() const { return txFlow_; }
    int RememberedRxFlow() const { return oldRxFlow_; }
    int RememberedTxFlow() const { return oldTxFlow_; }

  private:
    int Get(int slot) const { return (snapshot_[slot / 4] >> (2 * (slot % 4))) & 3; }
    void Put(int slot, int value);

    int rxFlow_ = 0, txFlow_ = 0;
    int oldRxFlow_ = 0, oldTxFlow_ = 0;
    uint8_t snapshot_[4] = {};
    TCommPort& port_;
};

}  // namespace tarnel
