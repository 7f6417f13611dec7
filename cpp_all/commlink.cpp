/*
 * Puts timed reads, writes, delays and status reports on top of a port that it does not own. The
 * waiting methods share one pattern: check the elapsed time, call Idle, then block in the port for
 * at most one slice, so the owner's loop keeps getting turns and can end a wait with a negative
 * code. Idle and IdleIfDue share lastIdle_, which spaces the calls during busy reading. Settings
 * and monitor exist only when the port had no error at construction, so code that uses them tests
 * for null first.
 */
#include "cpp_all/commlink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cpp_all/commerror.h"
#include "platform/eventloop.h"

namespace tarnel {
namespace {

// Names are padded to seven characters to keep the columns of the flow line in Diagnostics
// aligned.
const char* RxFlowName(int t) {
    switch (t) {
        case 1:
            return "XONXOFF";
        case 3:
            return "DTR    ";
        case 4:
            return "RTS    ";
        default:
            return "NONE   ";
    }
}

const char* TxFlowName(int t) {
    switch (t) {
        case 1:
            return "XONXOFF";
        case 11:
            return "CTS    ";
        case 12:
            return "DSR    ";
        case 13:
            return "RI     ";
        case 14:
            return "DCD    ";
        default:
            return "NONE   ";
    }
}

}  // namespace

TCommLink::TCommLink(TCommPort& port) : port_(port) {
    if (port_.LastError() != 0) return;
    settings_ = std::make_unique<TPortSettings>(&port_);
    // Must follow the making of the settings object, which remembers the line as it was before
    // this change.
    settings_->Apply(1200, 'N', 8, 1);
    monitor_ = std::make_unique<TLineMonitor>(port_);
    monitor_->SetFlow(0, 0);
}

TCommLink::~TCommLink() {
    // Explicit resets fix the order: flow control goes back first, then the line settings. Left to
    // the members' own destruction, settings_ would go first, as it is declared last.
    monitor_.reset();
    settings_.reset();
}

int TCommLink::Idle() {
    // Stamped before the call, so time spent inside the port's Idle counts towards the next
    // interval.
    lastIdle_ = port_.Clock().TickCount();
    return port_.Idle();
}

int TCommLink::IdleIfDue() {
    if (TicksElapsed(lastIdle_, port_.Clock().TickCount()) < kBusyIdleMs) return 0;
    return Idle();
}

int TCommLink::ReadChar(uint32_t timeoutMs) {
    // Idle comes before the read, so when it answers negative no byte has been taken from the port
    // and lost.
    if (int r = IdleIfDue(); r < 0) return r;
    int c = port_.GetChar();
    if (c >= 0 || timeoutMs == 0) return c;
    return ReadCharAfterWait(timeoutMs);
}

// Looks at the port only after a wait, so a timeout of 0 answers NoChar without reading. A byte
// that arrives during the last slice is still returned, because the read comes before the next
// time check.
int TCommLink::ReadCharAfterWait(uint32_t timeoutMs) {
    IClock& clock = port_.Clock();
    uint32_t start = clock.TickCount();
    for (;;) {
        uint32_t elapsed = TicksElapsed(start, clock.TickCount());
        if (elapsed >= timeoutMs) return CommError::NoChar;
        if (int r = Idle(); r < 0) return r;
        port_.WaitInput(std::min(kPollSliceMs, timeoutMs - elapsed));
        if (int c = port_.GetChar(); c >= 0) return c;
    }
}

int TCommLink::WriteChar(uint8_t c) {
    return port_.PutChar(c);
}

int TCommLink::Reserved() {
    return CommError::NotSupported;
}

// The ending is checked before the text, so a bad ending answers 0 even when text is null. With
// kCrLf, "AT" answers 4 when everything is taken; if the port takes only 1 byte of the text, the
// answer is 1 and no ending is sent.
int TCommLink::WriteLine(const char* text, int ending) {
    if (ending < kCrLf || ending > 255) return 0;
    if (!text) return CommError::BadTxFlow;
    int len = static_cast<int>(std::strlen(text));
    int sent = port_.PutString(std::string_view(text, static_cast<size_t>(len)));
    if (sent < len) return sent;
    uint8_t tail[2];
    int n = 0;
    if (ending == kCrLf) {
        tail[n++] = '\r';
        tail[n++] = '\n';
    } else if (ending == kLf) {
        tail[n++] = '\n';
    } else if (ending >= 0) {
        tail[n++] = static_cast<uint8_t>(ending);
    }
    return len + (n ? port_.Write(tail, n) : 0);
}

int TCommLink::ReadBuffer(uint8_t* buffer, int n, uint32_t timeoutMs) {
    if (!buffer) return 0;
    IClock& clock = port_.Clock();
    uint32_t start = clock.TickCount();
    int got = 0;
    for (;;) {
        // Reading before the time check lets a timeout of 0 still collect what is already waiting.
        if (got < n && InQueue() != 0) got += port_.Read(buffer + got, n - got);
        if (got >= n) break;
        uint32_t elapsed = TicksElapsed(start, clock.TickCount());
        if (elapsed >= timeoutMs) break;
        if (int r = Idle(); r < 0) return r;
        port_.WaitInput(std::min(kPollSliceMs, timeoutMs - elapsed));
    }
    buffer[got] = 0;
    return got;
}

int TCommLink::Delay(uint32_t ms) {
    IClock& clock = port_.Clock();
    uint32_t start = clock.TickCount();
    for (;;) {
        uint32_t elapsed = TicksElapsed(start, clock.TickCount());
        if (elapsed >= ms) return 0;
        if (int r = Idle(); r < 0) return r;
        port_.Sleep(std::min(kPollSliceMs, ms - elapsed));
    }
}

// Running out of time also answers 0, so a caller that must know whether everything went has to
// ask OutQueue afterwards.
int TCommLink::Drain(uint32_t ms) {
    IClock& clock = port_.Clock();
    uint32_t start = clock.TickCount();
    while (OutQueue() != 0) {
        uint32_t elapsed = TicksElapsed(start, clock.TickCount());
        if (elapsed >= ms) break;
        if (int r = Idle(); r < 0) return r;
        port_.Sleep(std::min(kPollSliceMs, ms - elapsed));
    }
    return 0;
}

uint32_t TCommLink::InQueue() {
    TCommPortStatus st;
    st.flags = 0;
    port_.GetStatus(st);
    return st.inQueue;
}

uint32_t TCommLink::OutQueue() {
    return port_.OutQueue();
}

int TCommLink::LineStatus(uint16_t& flags) {
    flags = 0;
    if (int16_t e = port_.LastError(); e != 0) {
        // Clearing the error lets the next call get through to the line states; until then a
        // stored error hides them.
        port_.SetLastError(0);
        return e;
    }
    if (!monitor_) return 0;
    monitor_->Refresh();
    if (monitor_->ParityError() == 1) flags |= kParity;
    if (monitor_->FramingError() == 1) flags |= kFraming;
    if (monitor_->RxOverflow() == 1) flags |= kRxOverflow;
    if (monitor_->Overrun() == 1) flags |= kOverrun;
    if (monitor_->BreakDetected() == 1) flags |= kBreak;
    return 0;
}

// On a port that failed to open, only the empty line and the port's own dump appear.
void TCommLink::Diagnostics(const TCommPort::TDumpLine& line) {
    line("");
    port_.Dump(line);
    char buf[160];
    if (settings_) {
        std::snprintf(buf, sizeof buf,
                      "Old Port - Baud: %6ld    Parity: %c    Data: %d    Stop: %d    ",
                      static_cast<long>(settings_->RememberedBaud()), settings_->RememberedParity(),
                      settings_->RememberedDataBits(), settings_->RememberedStopBits());
        line(buf);
        std::snprintf(buf, sizeof buf,
                      "New Port - Baud: %6ld    Parity: %c    Data: %d    Stop: %d    ",
                      static_cast<long>(settings_->Baud()), settings_->Parity(),
                      settings_->DataBits(), settings_->StopBits());
        line(buf);
    }
    if (!monitor_) return;
    std::snprintf(buf, sizeof buf, "Old Flow IN: %7s  OUT: %7s   New Flow IN: %7s  OUT: %7s   ",
                  RxFlowName(monitor_->RememberedRxFlow()),
                  TxFlowName(monitor_->RememberedTxFlow()), RxFlowName(monitor_->RxFlow()),
                  TxFlowName(monitor_->TxFlow()));
    line(buf);
    // The line states come from a snapshot, so it is renewed just before they are printed.
    monitor_->Refresh();
    auto b = [](int v) { return v == 1 ? '1' : '0'; };
    const TLineMonitor& m = *monitor_;
    std::snprintf(buf, sizeof buf, "DTR: %c  RTS: %c  OE: %c  PE: %c  FE: %c  BD: %c  OV: %c  ",
                  b(m.Dtr()), b(m.Rts()), b(m.Overrun()), b(m.ParityError()), b(m.FramingError()),
                  b(m.BreakDetected()), b(m.RxOverflow()));
    line(buf);
    std::snprintf(buf, sizeof buf,
                  "DSR: %c  CTS: %c  RI: %c  CD: %c  DDSR: %c  DCTS: %c  DRI: %c  DCD: %c  ",
                  b(m.Dsr()), b(m.Cts()), b(m.Ri()), b(m.Dcd()), b(m.DsrChanged()),
                  b(m.CtsChanged()), b(m.RingEvent()), b(m.DcdChanged()));
    line(buf);
}

}  // namespace tarnel
