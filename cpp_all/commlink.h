// TCommLink: the line as every caller uses it.
//
// It holds a port (not owned) and owns a TPortSettings and a TLineMonitor made on it; on a port
// that opened without error it sets 1200 baud, no parity, 8 data bits, 1 stop bit and no flow
// control. Destroying the link puts back the flow control and then the line settings that were
// in force when it was made.
//
// Reads with a time-out poll the port; between polls they call the port's Idle (a negative
// answer ends the wait with that code) and then block in the port for at most one slice, so a
// silent wait costs almost no processor time. A line that always has a byte waiting never makes
// a read wait, so reads also call Idle once kBusyIdleMs have passed since the last call: a long
// unpaced download leaves the owner's loop a turn every few milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "cpp_all/commport.h"
#include "cpp_all/linemonitor.h"
#include "cpp_all/portsettings.h"

namespace tarnel {

class TCommLink {
  public:
    // Line endings of WriteLine.
    static constexpr int kCrLf = -3, kLf = -2, kNone = -1;
    // LineStatus flags.
    static constexpr uint16_t kParity = 1, kFraming = 2, kRxOverflow = 4, kOverrun = 8, kBreak = 16;
    // The longest a stream of waiting bytes keeps reads from calling Idle (milliseconds).
    static constexpr uint32_t kBusyIdleMs = 5;

    explicit TCommLink(TCommPort& port);
    virtual ~TCommLink();
    TCommLink(const TCommLink&) = delete;
    TCommLink& operator=(const TCommLink&) = delete;

    // A byte (0..255), -802 after `timeoutMs` without one (0 polls once), or Idle's negative
    // answer.
    virtual int ReadChar(uint32_t timeoutMs);
    // The port's PutChar: 0, or the port's code (-805 when the queue is full).
    virtual int WriteChar(uint8_t c);
    virtual int Reserved();

    // Writes `text` and then the ending (kCrLf, kLf, kNone or one byte 0..255). Answers the text
    // length plus the ending bytes taken; the count taken when the text did not all go; 0 for an
    // ending outside -3..255 (nothing sent); -832 for no text.
    int WriteLine(const char* text, int ending);
    // Reads until `n` bytes came or `timeoutMs` passed; answers the count and terminates the
    // buffer with a zero byte after the data (it must hold n + 1 bytes). Idle's negative answer
    // is returned at once.
    int ReadBuffer(uint8_t* buffer, int n, uint32_t timeoutMs);
    // ReadChar for a caller that has just found the port empty: waits before asking again.
    int ReadCharAfterWait(uint32_t timeoutMs);
    // What the port has now, up to n bytes, without waiting.
    int ReadAvailable(uint8_t* buffer, int n) { return port_.Read(buffer, n); }
    // Offers n bytes to the port; answers the count taken (the rest was refused with -805).
    int Write(const uint8_t* bytes, int n) { return port_.Write(bytes, n); }
    // Waits `ms` milliseconds calling Idle between slices: 0, or Idle's negative answer.
    int Delay(uint32_t ms);
    // Waits until the transmit queue is empty or `ms` passed, calling Idle: 0, or Idle's answer.
    int Drain(uint32_t ms);

    uint32_t InQueue();
    uint32_t OutQueue();
    void Status(TCommPortStatus& status) { port_.GetStatus(status); }
    int FlushInput(int count) { return port_.Flush(0, count); }
    int FlushOutput() { return port_.Flush(1, 0); }
    // Answers and clears the port's last error when it is not 0 (flags 0); else takes a snapshot
    // and sets the flags (kParity ...) and answers 0.
    int LineStatus(uint16_t& flags);
    TLineMonitor* Monitor() { return monitor_.get(); }
    TPortSettings* Settings() { return settings_.get(); }
    int Idle();
    // Idle when kBusyIdleMs have passed since Idle last ran, else 0: for readers that take bytes
    // without waiting (ReadAvailable).
    int IdleIfDue();
    // One empty line, the port's Dump, the settings and flow lines, then two lines of line states.
    void Diagnostics(const TCommPort::TDumpLine& line);

    TCommPort& Port() { return port_; }
    IClock& Clock() { return port_.Clock(); }

  private:
    TCommPort& port_;
    std::unique_ptr<TLineMonitor> monitor_;
    std::unique_ptr<TPortSettings> settings_;
    uint32_t lastIdle_ = 0;  // the tick of the last Idle
};

}  // namespace tarnel
