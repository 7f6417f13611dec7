// TCommPort: the abstract serial port, a fixed set of operations on one port.
//
// A port is chosen by a zero-based index 0..34 (COM1..COM35). A process-wide table counts, per
// index, the port objects that hold that port open; several objects may share one open port (a
// copy of an open port object shares its device). Failures are negative codes (CommError) and
// the last one stays in the object until LastError is cleared.
//
// Waiting: the link's wait loops poll the port and, between polls, call Idle (which the owner
// uses to dispatch its events) and then block in WaitInput / WaitOutput / Sleep for at most one
// slice. A port that is not a real device (the scripted test port) moves its clock there.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/clock.h"

namespace tarnel {

// The seven words of GetStatus.
struct TCommPortStatus {
    uint16_t rxOne = 1;
    uint16_t inQueue = 0;
    uint16_t rxSize = 0;
    uint16_t txOne = 1;
    uint16_t outQueue = 0;
    uint16_t txSize = 0;
    uint16_t flags = 0;  // bit 1: transmission held; bit 0: we sent XOFF
};

// Line numbers of Line() and the snapshot.
namespace LineId {
inline constexpr int Dtr = 3, Rts = 4, Break = 7, Cts = 11, Dsr = 12, Ri = 13, Dcd = 14,
                     CtsChanged = 16, DsrChanged = 17, RingEvent = 18, DcdChanged = 19,
                     Overrun = 24, ParityError = 25, FramingError = 26, BreakDetected = 27,
                     RxOverflow = 30;
inline constexpr int Unknown = 2;  // the answer for a line the port does not know
}  // namespace LineId

class TCommPort {
  public:
    static constexpr int kPorts = 35;
    static constexpr uint16_t kNoIndex = 0xFFFF;  // a port opened by device path, not counted

    using TDumpLine = std::function<void(const char*)>;

    explicit TCommPort(uint16_t index, IClock& clock = SystemClock());
    TCommPort(const TCommPort& other);
    TCommPort& operator=(const TCommPort&) = delete;
    // Lowers the open count of the index when this object held the port open.
    virtual ~TCommPort();

    virtual int Idle() = 0;
    virtual uint16_t PollEvents() = 0;
    virtual void Init() = 0;
    virtual int Open() = 0;
    virtual int Close() = 0;
    virtual void GetStatus(TCommPortStatus& status) = 0;
    virtual int Reopen(uint16_t rxSize, uint16_t xoffLimit, uint16_t txSize) = 0;
    virtual int SetFlow(int rxType, int txType) = 0;
    virtual int GetFlow(int& rxType, int& txType) = 0;
    virtual int Break(int state) = 0;
    virtual int Line(int line, int value) = 0;
    virtual int SetParams(int32_t baud, char parity, int dataBits, int stopBits) = 0;
    virtual void GetParams(int32_t& baud, char& parity, int& dataBits, int& stopBits) = 0;
    virtual int LineSnapshot(uint8_t snapshot[4]) = 0;
    virtual int PutChar(uint8_t c) = 0;
    virtual int PutString(std::string_view text) = 0;
    virtual int Write(const uint8_t* bytes, int n) = 0;
    virtual int TransmitChar(uint8_t c) = 0;
    virtual int GetChar() = 0;
    virtual int Read(uint8_t* buffer, int n) = 0;
    virtual int Flush(int which, int count) = 0;
    virtual void Dump(const TDumpLine& line) = 0;
    // Bytes waiting in the transmit queue, as GetStatus counts them; a port may learn this
    // more cheaply than a whole GetStatus (line errors are then gathered by the next one).
    virtual uint32_t OutQueue();

    // Blocking waits between polls, each at most `ms`: until input is waiting, until the
    // transmit queue has room, or simply `ms`.
    virtual void WaitInput(uint32_t ms) = 0;
    virtual void WaitOutput(uint32_t ms) = 0;
    virtual void Sleep(uint32_t ms) = 0;

    uint16_t Index() const { return index_; }
    int16_t LastError() const { return lastError_; }
    void SetLastError(int16_t code) { lastError_ = code; }
    IClock& Clock() const { return clock_; }

    // The open count of port `index` (0 for an index outside 0..34).
    static int16_t OpenCount(uint16_t index);

  protected:
    // Counts this object as holding its port open (once).
    void HoldOpen();
    bool HeldOpen() const { return heldOpen_; }

    uint16_t index_;
    int16_t lastError_ = 0;

  private:
    IClock& clock_;
    bool heldOpen_ = false;
};

}  // namespace tarnel
