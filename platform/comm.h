// The communications driver: one open serial device, over POSIX termios and ioctl.
//
// This is the layer below TWinCommPort. It keeps the classic driver's model so that the port
// above it can keep its codes and answers: a line-settings record (TCommState) read and applied
// as a whole, a receive queue (our own buffer in front of the kernel's), non-blocking reads and
// writes, an error word and an event word that accumulate between queries, modem status bits,
// and the driver's negative return codes (TComm::BadId ...).
//
// Devices: a port index n (COM n+1) names a device through the profile section "Ports"
// ("COM1=/dev/ttyUSB0"); without an entry it is /dev/ttyS<n>. Any character device works: a
// serial port, a USB adapter, a pseudo-terminal. A pseudo-terminal has no modem lines: CTS and
// DSR read as on, and carrier detect is on while the other side is open.
//
// A device named "tcp://host:port" or "telnet://host:port" is no device at all but a virtual
// modem in front of a network connection (TVirtualModem): the operations below are virtual so
// that it can stand in for the device.
//
// Exclusive use: Open takes an advisory flock on the device and sets TIOCEXCL; a live UUCP lock
// file ("LCK..ttyUSB0" in /run/lock or /var/lock) left by another program makes Open answer
// AlreadyOpen. Lock files are only read, never written.
//
// Error counters come from TIOCGICOUNT where the driver has it (real UARTs and most USB
// adapters); elsewhere the error word stays 0. Break, parity and framing errors are counted by
// the kernel only; with IGNPAR unset and PARMRK unset the bad bytes arrive as 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnel {

class TProfile;

// Why an open failed, for the message that names the cause: the errno of the step that failed
// (0 when a lock file refused the device) and the process that a live lock file names (0 when
// none does).
struct TOpenFailure {
    int error = 0;
    int lockPid = 0;
};

// The line-settings record. Flags are 0 or 1; the baud rate is kept whole (32-bit).
struct TCommState {
    uint32_t baudRate = 1200;
    uint8_t byteSize = 8;
    uint8_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
    uint16_t rlsTimeout = 0, ctsTimeout = 0, dsrTimeout = 0;
    uint8_t fBinary = 1, fRtsDisable = 0, fParity = 0, fOutxCtsFlow = 0, fOutxDsrFlow = 0;
    uint8_t fDtrDisable = 0, fOutX = 0, fInX = 0, fPeChar = 0, fNull = 0, fChEvt = 0;
    uint8_t fDtrflow = 0, fRtsflow = 0;
    uint8_t xonChar = 0x11, xoffChar = 0x13;
    uint16_t xonLim = 0, xoffLim = 0;
    uint8_t peChar = 0, eofChar = 0, evtChar = 0;
    uint16_t txDelay = 0;
};

// Queue counts and hold flags, as the status query answers them.
struct TCommQueues {
    uint32_t inQueue = 0;   // bytes waiting to be read
    uint32_t outQueue = 0;  // bytes written but not yet on the line
    bool holding = false;   // transmission held (CTS low with hardware flow)
    bool xoffSent = false;  // we have throttled the remote
};

class TComm {
  public:
    // Driver return codes.
    static constexpr int BadId = -1, AlreadyOpen = -2, NotOpen = -3, NoMemory = -4,
                         DefaultParams = -5, Hardware = -10, ByteSize = -11, BaudRate = -12;
    // Error word bits (GetError).
    static constexpr uint16_t ErrRxOver = 0x0001, ErrOverrun = 0x0002, ErrParity = 0x0004,
                              ErrFrame = 0x0008, ErrBreak = 0x0010;
    // Event word bits (GetEvents).
    static constexpr uint16_t EvRxChar = 0x0001, EvRxFlag = 0x0002, EvTxEmpty = 0x0004,
                              EvCts = 0x0008, EvDsr = 0x0010, EvRlsd = 0x0020, EvBreak = 0x0040,
                              EvErr = 0x0080, EvRing = 0x0100, EvPErr = 0x0200, EvRingTe = 0x2000;
    // Modem status bits (ModemStatus).
    static constexpr uint8_t MsCts = 0x10, MsDsr = 0x20, MsRi = 0x40, MsDcd = 0x80;
    enum class Escape { SetDtr, ClrDtr, SetRts, ClrRts };

    // Opens `device` for reading and writing without making it the controlling terminal, takes
    // it for exclusive use, puts it in raw mode and sets `out`. Answers 0 or a driver code:
    // BadId (no such device, or not a terminal), AlreadyOpen (locked by someone else),
    // Hardware (any other failure). `lockDirs` are the directories searched for UUCP lock files.
    // On failure `why`, when given, says why.
    static int Open(const std::string& device, uint32_t rxSize, uint32_t txSize,
                    std::unique_ptr<TComm>& out,
                    const std::vector<std::string>& lockDirs = DefaultLockDirs(),
                    TOpenFailure* why = nullptr);
    static const std::vector<std::string>& DefaultLockDirs();
    // The device of port index `index` (0 is COM1): the "Ports" entry of `profile` when there is
    // one (and a profile), else /dev/ttyS<index>.
    static std::string DeviceForPort(int index, const TProfile* profile);

    virtual ~TComm();
    TComm(const TComm&) = delete;
    TComm& operator=(const TComm&) = delete;

    // Releases the lock and closes the device; 0, or NotOpen when already closed.
    virtual int Close();
    virtual bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Device() const { return device_; }

    // The record as last applied (the device's own settings at open time).
    virtual int GetState(TCommState& state) const;
    // Applies the record to the device: 0, ByteSize, BaudRate, or Hardware. 1.5 stop bits do not
    // exist in termios; they are applied as 2.
    virtual int SetState(const TCommState& state);

    // Takes up to n bytes from the receive queue without blocking; answers the count. Asks the
    // device at most once per call, so a caller polling an idle line costs one system call.
    virtual int Read(uint8_t* buffer, int n);
    // Offers n bytes to the device without blocking; answers the count taken.
    virtual int Write(const uint8_t* bytes, int n);
    // Sends one byte ahead of anything queued by us (we queue nothing, so: writes it). 0 or -1.
    virtual int TransmitChar(uint8_t c);
    // Discards the receive (queue 1) or transmit (queue 0) queue, as the classic driver numbers
    // them. Answers 0 or -1.
    virtual int Flush(int queue);
    // The error bits seen since the last call (then cleared); fills `queues` when given.
    virtual uint16_t GetError(TCommQueues* queues);
    // Bytes waiting in the device's output queue.
    virtual uint32_t OutQueue() const;
    // The events seen since the last call (then cleared), limited to `mask`.
    virtual uint16_t GetEvents(uint16_t mask);
    virtual uint8_t ModemStatus();
    virtual int EscapeFunction(Escape fn);
    virtual int SetBreak();
    virtual int ClearBreak();

    // Blocks in poll(2) until input is waiting or `ms` passed; answers whether input waits. A
    // hung-up line does not wake it early.
    virtual bool WaitInput(uint32_t ms);
    // Blocks until the device can take more output (at most `ms`), or (when it can, but our
    // queue limit is reached or the caller waits for the queue to empty) about as long as the
    // line needs for what is queued: at least 1 ms, at most `ms`. After a Write that the device
    // took only part of, it waits for room only, so the rest follows as soon as it fits.
    virtual void WaitOutput(uint32_t ms);
    // The device has hung up (the other side of a pseudo-terminal closed, an adapter went
    // away): reads find nothing and writes fail until it is opened again.
    virtual bool HungUp() const { return hungUp_; }

  protected:
    TComm() = default;

  private:
    bool Fill();
    // Milliseconds the line needs for `bytes` characters at the current settings (rounded up).
    uint32_t LineMs(uint32_t bytes) const;
    void UpdateCounters();

    int fd_ = -1;
    std::string device_;
    uint32_t rxSize_ = 0, txSize_ = 0;
    bool pseudo_ = false;  // no modem lines (a pseudo-terminal)
    bool hungUp_ = false;
    bool partWritten_ = false;  // the last Write was taken only in part (WaitOutput)
    TCommState state_;
    std::vector<uint8_t> rx_;  // our part of the receive queue
    size_t rxHead_ = 0, rxTail_ = 0;
    uint16_t errors_ = 0, events_ = 0;
    uint8_t lastModem_ = 0;
    struct Counts {
        int cts = 0, dsr = 0, rng = 0, dcd = 0, frame = 0, overrun = 0, parity = 0, brk = 0,
            bufOverrun = 0;
    } counts_;
    bool haveCounts_ = false;
};

}  // namespace tarnel
