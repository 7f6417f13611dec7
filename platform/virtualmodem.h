// TVirtualModem: a Hayes modem in front of a network connection, standing in for a serial device.
//
// A port whose device is "tcp://HOST:PORT" or "telnet://HOST[:PORT]" (port 23 by default for
// telnet) opens one of these instead of a device. To the modem logic above it behaves like a
// modem on a serial line:
//
// - Command mode collects a line up to CR, echoes it while echo is on (ATE1, the default; ATZ and
//   AT&F turn it on again) and answers with verbal result codes framed by CR LF: "OK", "ERROR",
//   "CONNECT 115200", "BUSY", "NO CARRIER". ATS7=n sets the seconds a dial waits for the
//   connection (30 by default, well inside the modem logic's 45-second dial deadline).
// - ATD (with T or P) dials: it connects to the device's host and port, or to the host and port
//   given as the number ("ATDT127.0.0.1:2323", "ATDT[::1]:2323"), which virtual modems commonly
//   accept. A refused connection answers "BUSY" (the modem logic then redials as for a busy
//   line); no connection within S7 seconds answers "NO CARRIER"; a name that cannot be resolved,
//   a malformed number or any other network error answers "NO CARRIER" after one line that gives
//   the cause (it lands in the call's transcript, "modem.log"). A byte written while dialing
//   abandons the dial. Names are resolved without blocking the caller.
// - Online, carrier detect is the connection: every byte passes to the host (through telnet
//   coding for telnet), the host's bytes come back as received data, and the host closing the
//   connection drops carrier detect and answers "NO CARRIER". The escape is Hayes's: one second
//   with nothing written, "+++", and one more second of silence return to command mode with the
//   call still up ("OK"); ATO resumes it, ATH0 (or ATZ) closes the connection. Lowering DTR
//   closes it too (the behaviour of "&D2").
// - The line speed paces nothing: the connection runs as fast as the network takes it. There is
//   no break, parity or framing on a network link; those operations succeed and do nothing.
//
// Time comes from the clock given at open (the guard time, the dial's wait), so that tests can
// drive it; waiting blocks in poll(2) on the connection, never longer than the caller's slice.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/comm.h"
#include "platform/telnetcodec.h"

struct addrinfo;

namespace tarnel {

class IClock;
struct TVirtualModemLookup;

class TVirtualModem final : public TComm {
  public:
    static constexpr uint32_t kDefaultConnectSeconds = 30;
    static constexpr uint32_t kGuardMs = 1000;

    // Whether `device` names a network host rather than a device.
    static bool Names(const std::string& device);
    // Opens the modem for `device` (no connection yet: that is the dial). Answers 0, or BadId
    // for an address that cannot be read.
    static int Open(const std::string& device, std::unique_ptr<TComm>& out);
    static int Open(const std::string& device, std::unique_ptr<TComm>& out, IClock& clock);

    ~TVirtualModem() override;

    int Close() override;
    bool IsOpen() const override { return open_; }
    int GetState(TCommState& state) const override;
    int SetState(const TCommState& state) override;
    int Read(uint8_t* buffer, int n) override;
    int Write(const uint8_t* bytes, int n) override;
    int TransmitChar(uint8_t c) override;
    int Flush(int queue) override;
    uint16_t GetError(TCommQueues* queues) override;
    uint32_t OutQueue() const override;
    uint16_t GetEvents(uint16_t mask) override;
    uint8_t ModemStatus() override;
    int EscapeFunction(Escape fn) override;
    int SetBreak() override { return 0; }
    int ClearBreak() override { return 0; }
    bool WaitInput(uint32_t ms) override;
    void WaitOutput(uint32_t ms) override;
    bool HungUp() const override { return false; }

    // Whether the connection is up (carrier detect).
    bool Connected() const { return mode_ == Mode::Online || mode_ == Mode::Escaped; }

  private:
    enum class Mode { Command, Resolving, Connecting, Online, Escaped };
    struct Target {
        bool telnet = false;
        std::string host;
        std::string port;
    };

    TVirtualModem(Target target, IClock& clock);
    static std::optional<Target> ParseDevice(const std::string& device);

    // Moves every pending piece of work on: the dial, the escape, sending and receiving.
    void Pump();
    void CommandByte(uint8_t c);
    void Execute(const std::string& line);
    void Dial(const std::string& number);
    void StartConnect();
    void TryNextAddress();
    void CheckConnect();
    void ConnectFailed(const std::string& cause, const char* result);
    void GoOnline();
    void Receive();
    void SendPending();
    // Ends the dial or the connection without a word; command mode.
    void HangUp();
    void Result(const char* text);
    void ToCaller(const std::string& text);
    void FreeLookup();
    // Milliseconds until Pump has something timed to do (the escape, the dial), capped at `ms`.
    uint32_t NextTimer(uint32_t ms) const;

    IClock& clock_;
    Target device_;
    bool open_ = true;
    TCommState state_;
    Mode mode_ = Mode::Command;
    bool echo_ = true;
    uint32_t connectSeconds_ = kDefaultConnectSeconds;
    std::string line_;

    // The dial.
    Target dialed_;
    TVirtualModemLookup* lookup_ = nullptr;
    ::addrinfo* addresses_ = nullptr;
    ::addrinfo* nextAddress_ = nullptr;
    bool refusedOnly_ = true;
    std::string lastCause_;
    uint32_t dialStart_ = 0;

    // The connection.
    int sock_ = -1;
    std::unique_ptr<TTelnetCodec> telnet_;
    std::string rx_;  // for the caller: results, echo, received data
    size_t rxHead_ = 0;
    std::string tx_;  // for the host, coded
    size_t txHead_ = 0;

    // The escape: when we last wrote, and the "+" signs written after a guard time of silence.
    uint32_t lastWrite_ = 0;
    int pluses_ = 0;
    uint16_t events_ = 0;
    bool lastDcd_ = false;
};

}  // namespace tarnel
