/*
 * Drives one serial device through TComm and keeps what callers ask about later: the last error,
 * the flow types, the DTR, RTS and break states, and the gathered line errors and events. Settings
 * travel one way: a method edits the shared dcb record and ApplyState sends the whole record to
 * the driver, which is how Reopen brings the old settings back on a fresh device. Outside opening,
 * the device is reached through Comm(), which is null while the port is closed. PollEvents gathers
 * events, and LineSnapshot reports and then clears them.
 */
#include "cpp_all/wincommport.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cpp_all/commerror.h"
#include "platform/eventloop.h"

namespace tarnel {
namespace {

// The position is the parity code: SetParams stores the index, so 'E' gives 2, and GetParams looks
// it up again. Reordering the table would change the parity on the line.
constexpr char kParityChars[] = {'N', 'O', 'E', 'M', 'S'};
constexpr uint16_t kEventMask = 0x21FF;
// How long Close waits for the transmit queue to drain before it gives up.
constexpr uint32_t kDrainOnCloseMs = 3000;

}  // namespace

TWinCommPort::TWinCommPort(uint16_t index, uint16_t rxSize, uint16_t txSize, const TProfile* ports,
                           IClock& clock, Pending pending)
    : TCommPort(index, clock),
      device_(TComm::DeviceForPort(index, ports)),
      pending_(pending),
      txSize_(txSize),
      rxSize_(rxSize) {
    shared_ = std::make_shared<Shared>();
    Init();
}

TWinCommPort::TWinCommPort(std::string device, uint16_t rxSize, uint16_t txSize, IClock& clock,
                           Pending pending)
    : TCommPort(kNoIndex, clock),
      device_(std::move(device)),
      pending_(pending),
      txSize_(txSize),
      rxSize_(rxSize) {
    shared_ = std::make_shared<Shared>();
    Init();
}

// Both objects now use one Shared record, so the device, line settings and transmit bound are
// common to them, while queue sizes, flow types, line states and gathered errors are separate
// values from here on.
TWinCommPort::TWinCommPort(const TWinCommPort& other)
    : TCommPort(other),
      device_(other.device_),
      pending_(other.pending_),
      shared_(other.shared_),
      commId_(other.commId_),
      rxFlow_(other.rxFlow_),
      txFlow_(other.txFlow_),
      rts_(other.rts_),
      dtr_(other.dtr_),
      txSize_(other.txSize_),
      rxSize_(other.rxSize_),
      xoffLimit_(other.xoffLimit_),
      break_(other.break_),
      errors_(other.errors_),
      events_(other.events_) {}

TWinCommPort::~TWinCommPort() {
    // A port named by path has no open count, so the holders of shared_ are counted instead: while
    // one copy lives the count is 2 and the device stays open. Init calls HoldOpen only after a
    // successful open, so HeldOpen guards the close of a port that never opened.
    if (shared_ && HeldOpen() &&
        (index_ == kNoIndex ? shared_.use_count() == 1 : OpenCount(index_) == 1))
        Close();
}

int TWinCommPort::Idle() {
    return 0;
}

uint16_t TWinCommPort::PollEvents() {
    TComm* c = Comm();
    if (!c) return events_ = 0;
    // errors_ collects bits until LineSnapshot clears them, whereas events_ holds just the latest
    // poll.
    errors_ |= c->GetError(nullptr);
    events_ = c->GetEvents(kEventMask);
    return events_;
}

void TWinCommPort::Init() {
    // The open count is tested before the device is touched, so a second object built by index on
    // a port this program already holds fails without disturbing the line.
    if (index_ != kNoIndex && OpenCount(index_) != 0) {
        lastError_ = CommError::InUse;
        // Held by this very program (another call or transfer on the same port).
        openFailure_ = ExplainOpenFailure(device_, {0, int(::getpid())});
        return;
    }
    if (Open() != 0) return;
    HoldOpen();
    TCommState& d = shared_->dcb;
    shared_->comm->GetState(d);
    d.baudRate = 1200;
    d.byteSize = 8;
    d.parity = 0;
    d.stopBits = 0;
    d.fBinary = 1;
    d.fRtsDisable = d.fDtrDisable = 0;
    d.fOutxCtsFlow = d.fOutxDsrFlow = d.fOutX = d.fInX = 0;
    d.fDtrflow = d.fRtsflow = 0;
    d.fParity = d.fPeChar = d.fNull = d.fChEvt = 0;
    d.peChar = d.eofChar = d.evtChar = 0;
    d.rlsTimeout = d.ctsTimeout = d.dsrTimeout = 0;
    d.xonChar = 0x11;
    d.xoffChar = 0x13;
    d.xonLim = rxSize_ / 4;
    d.xoffLim = xoffLimit_;
    ApplyState();
    shared_->comm->GetEvents(kEventMask);
}

int TWinCommPort::Open() {
    TOpenFailure why;
    int rc = TComm::Open(device_, rxSize_, txSize_, shared_->comm, TComm::DefaultLockDirs(), &why);
    if (rc != 0) {
        openFailure_ = ExplainOpenFailure(device_, why);
        lastError_ = commId_ = CommError::FromDriver(rc);
        return lastError_;
    }
    commId_ = 0;
    // Keep spares input that arrived before the open; the transmit queue is emptied in either
    // case.
    if (pending_ == Pending::Discard) shared_->comm->Flush(1);  // 1: the receive queue
    shared_->comm->Flush(0);
    return 0;
}

int TWinCommPort::Close() {
    TComm* c = Comm();
    if (!c) {
        lastError_ = CommError::CloseFailed;
        return lastError_;
    }
    // Discard what the remote sent, but let our own last bytes (typically a final ACK) reach the
    // line: a port that discards its transmit queue on close loses them.
    c->Flush(1);
    uint32_t start = Clock().TickCount();
    TCommQueues q;
    // The comma refreshes q before each test, so the loop ends once the queue is empty or 3000 ms
    // have passed. Bytes still queued then do not hold up the close.
    while (c->GetError(&q),
           q.outQueue > 0 && TicksElapsed(start, Clock().TickCount()) < kDrainOnCloseMs)
        poll(nullptr, 0, static_cast<int>(kPollSliceMs));
    if (c->Close() != 0) {
        lastError_ = CommError::CloseFailed;
        return lastError_;
    }
    return 0;
}

// Bits are only added to status.flags, so the caller must clear it first, as Dump does. Error bits
// returned by this query are kept in errors_ for Line to report.
void TWinCommPort::GetStatus(TCommPortStatus& status) {
    status.rxOne = status.txOne = 1;
    status.rxSize = rxSize_;
    status.txSize = txSize_;
    TComm* c = Comm();
    if (!c) {
        status.inQueue = status.outQueue = 0;
        return;
    }
    TCommQueues q;
    errors_ |= c->GetError(&q);
    status.inQueue = static_cast<uint16_t>(std::min<uint32_t>(q.inQueue, 0xFFFF));
    status.outQueue = static_cast<uint16_t>(std::min<uint32_t>(q.outQueue, 0xFFFF));
    if (q.holding) status.flags |= 2;
    if (q.xoffSent) status.flags |= 1;
}

// A closed port fails here as NotOpen, mapped like a driver error, so SetFlow and SetParams need
// no check of their own.
int TWinCommPort::ApplyState() {
    TComm* c = Comm();
    int rc = c ? c->SetState(shared_->dcb) : TComm::NotOpen;
    if (rc != 0) {
        lastError_ = CommError::FromDriver(rc);
        return lastError_;
    }
    return 0;
}

// Closes and opens the same device with new sizes; a zero argument keeps the present value. Unlike
// Close it empties the transmit queue without waiting, so unsent bytes are lost. The sizes are
// stored only after the close succeeded, so a failed close leaves them as they were.
int TWinCommPort::Reopen(uint16_t rxSize, uint16_t xoffLimit, uint16_t txSize) {
    TComm* c = Comm();
    if (c) {
        c->Flush(1);
        c->Flush(0);
    }
    if (!c || c->Close() != 0) {
        lastError_ = CommError::CloseFailed;
        return lastError_;
    }
    if (rxSize) rxSize_ = rxSize;
    if (txSize) txSize_ = txSize;
    if (xoffLimit) xoffLimit_ = xoffLimit;
    shared_->dcb.xonLim = rxSize_ / 4;
    shared_->dcb.xoffLim = xoffLimit_;
    TOpenFailure why;
    int rc = TComm::Open(device_, rxSize_, txSize_, shared_->comm, TComm::DefaultLockDirs(), &why);
    if (rc != 0) {
        openFailure_ = ExplainOpenFailure(device_, why);
        lastError_ = commId_ = CommError::FromDriver(rc);
        return lastError_;
    }
    shared_->comm->Flush(1);
    shared_->comm->Flush(0);
    return ApplyState();
}

// Both directions are replaced together, so a caller changing one must pass the other again.
// SetFlow(4, 11), for example, sets fRtsflow and fOutxCtsFlow, which is RTS/CTS in both
// directions.
int TWinCommPort::SetFlow(int rxType, int txType) {
    TCommState& d = shared_->dcb;
    TCommState saved = d;
    d.fInX = d.fOutX = d.fDtrflow = d.fRtsflow = d.fOutxCtsFlow = d.fOutxDsrFlow = 0;
    switch (rxType) {
        case 0:
            break;
        case 1:
            d.fInX = 1;
            break;
        case 3:
            d.fDtrflow = 1;
            break;
        case 4:
            d.fRtsflow = 1;
            break;
        case 12:
            // A rejected type puts the record back, since the next ApplyState would otherwise send
            // the half-changed flow bits.
            d = saved;
            return lastError_ = CommError::NotSupported;
        default:
            d = saved;
            lastError_ = CommError::BadRxFlow;
            return CommError::Failed;
    }
    switch (txType) {
        case 0:
            break;
        case 1:
            d.fOutX = 1;
            break;
        case 11:
            d.fOutxCtsFlow = 1;
            break;
        case 12:
            d.fOutxDsrFlow = 1;
            break;
        case 14:
            d = saved;
            return lastError_ = CommError::NotSupported;
        default:
            d = saved;
            return lastError_ = CommError::BadTxFlow;
    }
    if (int rc = ApplyState(); rc != 0) return rc;
    // Stored only once the driver has accepted the settings, so a refused type never shows in
    // GetFlow.
    rxFlow_ = rxType;
    txFlow_ = txType;
    return 0;
}

int TWinCommPort::GetFlow(int& rxType, int& txType) {
    rxType = rxFlow_;
    txType = txFlow_;
    return 0;
}

// A negative state only asks. 1 starts a break and other non-negative values end it; break_
// changes only after the driver reported success.
int TWinCommPort::Break(int state) {
    if (state < 0) return break_;
    TComm* c = Comm();
    int rc = !c ? -1 : state == 1 ? c->SetBreak() : c->ClearBreak();
    if (rc != 0) return lastError_ = CommError::BreakFailed;
    break_ = state == 1 ? 1 : 0;
    return break_;
}

// A value of -1 reads. 0 or 1 first sets DTR, RTS or break, then goes on to the same read, so the
// result is the state after the change. DTR, RTS and break are answered from this object's own
// record, modem inputs from the device (0 when closed), and the changed and error lines from
// events_ and errors_ as last gathered.
int TWinCommPort::Line(int line, int value) {
    TComm* c = Comm();
    if (value != -1) {
        if ((line == LineId::Dtr || line == LineId::Rts) && c) {
            bool dtr = line == LineId::Dtr;
            bool raise = value == 1;
            TComm::Escape fn = dtr ? (raise ? TComm::Escape::SetDtr : TComm::Escape::ClrDtr)
                                   : (raise ? TComm::Escape::SetRts : TComm::Escape::ClrRts);
            if (value == 0 || value == 1) {
                c->EscapeFunction(fn);
                (dtr ? dtr_ : rts_) = value;
            }
        } else if (line == LineId::Break) {
            Break(value == 1 ? 1 : 0);
        }
    }
    uint8_t ms = c ? c->ModemStatus() : 0;
    switch (line) {
        case LineId::Dtr:
            return dtr_;
        case LineId::Rts:
            return rts_;
        case LineId::Break:
            return break_;
        case LineId::Cts:
            return (ms & TComm::MsCts) ? 1 : 0;
        case LineId::Dsr:
            return (ms & TComm::MsDsr) ? 1 : 0;
        case LineId::Ri:
            return (ms & TComm::MsRi) ? 1 : 0;
        case LineId::Dcd:
            return (ms & TComm::MsDcd) ? 1 : 0;
        case LineId::CtsChanged:
            return (events_ & TComm::EvCts) ? 1 : 0;
        case LineId::DsrChanged:
            return (events_ & TComm::EvDsr) ? 1 : 0;
        case LineId::RingEvent:
            return (events_ & TComm::EvRing) ? 1 : 0;
        case LineId::DcdChanged:
            return (events_ & TComm::EvRlsd) ? 1 : 0;
        case LineId::Overrun:
            return (errors_ & TComm::ErrOverrun) ? 1 : 0;
        case LineId::ParityError:
            return (errors_ & TComm::ErrParity) ? 1 : 0;
        case LineId::FramingError:
            return (errors_ & TComm::ErrFrame) ? 1 : 0;
        case LineId::BreakDetected:
            return (errors_ & TComm::ErrBreak) ? 1 : 0;
        case LineId::RxOverflow:
            return (errors_ & TComm::ErrRxOver) ? 1 : 0;
        default:
            return LineId::Unknown;
    }
}

int TWinCommPort::SetParams(int32_t baud, char parity, int dataBits, int stopBits) {
    const char* p = std::find(std::begin(kParityChars), std::end(kParityChars), parity);
    if (p == std::end(kParityChars)) return lastError_ = CommError::BadParity;
    if (baud < 110 || baud > 115200) return CommError::BadBaud;
    TCommState& d = shared_->dcb;
    // The copy undoes edits already made when a later check or the driver refuses, so GetParams
    // goes on reporting the earlier settings.
    TCommState saved = d;
    d.parity = static_cast<uint8_t>(p - kParityChars);
    // The whole rate is kept: a 16-bit field would turn 115200 into 49664.
    d.baudRate = static_cast<uint32_t>(baud);
    if (dataBits < 4 || dataBits > 8) {
        d = saved;
        return lastError_ = CommError::BadDataBits;
    }
    d.byteSize = static_cast<uint8_t>(dataBits);
    if (stopBits != 1 && stopBits != 2) {
        d = saved;
        return lastError_ = CommError::BadStopBits;
    }
    // One stop bit is stored as 0 and two as 2, except that two with 5 data bits is stored as 1.
    d.stopBits = stopBits == 1 ? 0 : (dataBits == 5 ? 1 : 2);
    if (int rc = ApplyState(); rc != 0) {
        d = saved;
        return rc;
    }
    return 0;
}

void TWinCommPort::GetParams(int32_t& baud, char& parity, int& dataBits, int& stopBits) {
    const TCommState& d = shared_->dcb;
    baud = static_cast<int32_t>(d.baudRate);
    parity = d.parity < std::size(kParityChars) ? kParityChars[d.parity] : 'N';
    dataBits = d.byteSize;
    stopBits = d.stopBits == 2 ? 2 : 1;
}

// Packs sixteen line states into four bytes, two bits each, lowest bits first. Ri is entry 5, so
// it lands in byte 1 shifted by 2, and an active ring line adds 4 there. The order of kLines is
// therefore the layout that callers read.
int TWinCommPort::LineSnapshot(uint8_t snapshot[4]) {
    PollEvents();
    static constexpr int kLines[16] = {
        LineId::Dtr,         LineId::Rts,          LineId::Break,      LineId::Dsr,
        LineId::Cts,         LineId::Ri,           LineId::Dcd,        LineId::DcdChanged,
        LineId::RingEvent,   LineId::CtsChanged,   LineId::DsrChanged, LineId::BreakDetected,
        LineId::ParityError, LineId::FramingError, LineId::RxOverflow, LineId::Overrun};
    for (int i = 0; i < 4; ++i)
        snapshot[i] = 0;
    for (int i = 0; i < 16; ++i)
        snapshot[i / 4] |= static_cast<uint8_t>((Line(kLines[i], -1) & 3) << (2 * (i % 4)));
    // Cleared after the loop because Line reads both inside it; the next snapshot then starts with
    // nothing left over.
    events_ = 0;
    errors_ = 0;
    return 0;
}

int TWinCommPort::PutChar(uint8_t c) {
    return Write(&c, 1) == 1 ? 0 : lastError_;
}

int TWinCommPort::PutString(std::string_view text) {
    return Write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

int TWinCommPort::Write(const uint8_t* bytes, int n) {
    TComm* c = Comm();
    if (n <= 0) return 0;
    int taken = 0;
    if (c) {
        // The bound sits in the shared record because copies write into the same queue.
        uint32_t& queued = shared_->queuedAtMost;
        // With txSize_ 1024, a bound of 1000 and n 100, the sum 1100 passes 1024 and the device is
        // asked. If it holds 600, room is 424 and all 100 are offered; if it still holds 1000,
        // only 24 are.
        if (queued + static_cast<uint32_t>(n) > txSize_) queued = c->OutQueue();
        int room = static_cast<int>(txSize_) - static_cast<int>(queued);
        if (room > 0) taken = c->Write(bytes, std::min(n, room));
        queued += static_cast<uint32_t>(taken);
    }
    if (taken < n) {
        // A device that has hung up will never take the rest: that is a failure, not a full
        // queue. Its state is looked at again here, where a write falls short.
        if (c) errors_ |= c->GetError(nullptr);
        lastError_ = c && taken == 0 && c->HungUp() ? CommError::Failed : CommError::QueueFull;
    }
    return taken;
}

int TWinCommPort::TransmitChar(uint8_t ch) {
    TComm* c = Comm();
    if (!c || c->TransmitChar(ch) != 0) return lastError_ = CommError::Failed;
    return 0;
}

int TWinCommPort::GetChar() {
    uint8_t b;
    return Read(&b, 1) == 1 ? b : CommError::NoChar;
}

int TWinCommPort::Read(uint8_t* buffer, int n) {
    TComm* c = Comm();
    return c && n > 0 ? c->Read(buffer, n) : 0;
}

// The numbering differs from the driver's: 1 here means the transmit queue, which the driver calls
// 0. Otherwise a count of 0 empties the receive queue in one call, while a positive count reads
// characters off one by one and answers 0 as soon as none is left: with 3 waiting, a count of 5
// stops at the fourth read.
int TWinCommPort::Flush(int which, int count) {
    TComm* c = Comm();
    if (which == 1) return c ? c->Flush(0) : CommError::Failed;
    if (count == 0) return c ? c->Flush(1) : CommError::Failed;
    for (int i = 0; i < count; ++i)
        if (GetChar() == CommError::NoChar) return 0;
    return CommError::Failed;
}

// Settings come from the shared record, queue counts from a fresh GetStatus. One buffer serves all
// six lines, so a callback must not hold on to the pointer.
void TWinCommPort::Dump(const TDumpLine& line) {
    const TCommState& d = shared_->dcb;
    TCommPortStatus st;
    st.flags = 0;
    GetStatus(st);
    char buf[160];
    std::snprintf(
        buf, sizeof buf,
        "Port type: MS Windows  DCB Id: %-2d  BaudRate: %-6ld  ByteSize: %1d  Parity: %1d",
        index_ == kNoIndex ? -1 : index_, static_cast<long>(d.baudRate), d.byteSize, d.parity);
    line(buf);
    std::snprintf(buf, sizeof buf,
                  "StopBits: %1d  RlsT/O: %-5u  CtsT/O: %-5u  DsrT/O: %-5u  fBinary: %1d  "
                  "fRtsDis: %1d",
                  d.stopBits, d.rlsTimeout, d.ctsTimeout, d.dsrTimeout, d.fBinary, d.fRtsDisable);
    line(buf);
    std::snprintf(buf, sizeof buf,
                  "Parity: %1d  OutCtsFlow: %1d  OutDsrFlow: %1d  DtrDisable: %1d  OutX: %1d  "
                  "InX: %1d",
                  d.fParity, d.fOutxCtsFlow, d.fOutxDsrFlow, d.fDtrDisable, d.fOutX, d.fInX);
    line(buf);
    std::snprintf(buf, sizeof buf,
                  "fPeChar: %1d Null: %1d  ChEvt: %1d  DtrFlow: %1d  RtsFlow: %1d  XonChar: %02x  "
                  "XoffChar: %02x",
                  d.fPeChar, d.fNull, d.fChEvt, d.fDtrflow, d.fRtsflow, d.xonChar, d.xoffChar);
    line(buf);
    std::snprintf(buf, sizeof buf,
                  "XonLim: %-5u XoffLim: %-5u PeChr: %02x  EofChr: %02x  EvtChr: %02x  "
                  "TxDelay: %-5u",
                  d.xonLim, d.xoffLim, d.peChar, d.eofChar, d.evtChar, d.txDelay);
    line(buf);
    std::snprintf(buf, sizeof buf,
                  "RX sz/ct: %5d/%-5d  TX sz/ct: %5d/%-5d  BLOCK SENT:%d  BLOCK RECEIVED:%d",
                  st.rxSize, st.inQueue, st.txSize, st.outQueue, st.flags & 1, (st.flags >> 1) & 1);
    line(buf);
}

uint32_t TWinCommPort::OutQueue() {
    TComm* c = Comm();
    uint32_t queued = c ? c->OutQueue() : 0;
    // A fresh count also becomes Write's bound, which can spare Write its next query.
    if (c) shared_->queuedAtMost = queued;
    return queued;
}

// A closed port sleeps for the given time instead of returning at once, so a caller's wait loop
// does not spin.
void TWinCommPort::WaitInput(uint32_t ms) {
    if (TComm* c = Comm())
        c->WaitInput(ms);
    else
        Sleep(ms);
}

void TWinCommPort::WaitOutput(uint32_t ms) {
    if (TComm* c = Comm())
        c->WaitOutput(ms);
    else
        Sleep(ms);
}

void TWinCommPort::Sleep(uint32_t ms) {
    poll(nullptr, 0, static_cast<int>(ms));
}

}  // namespace tarnel
