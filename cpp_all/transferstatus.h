// TTransferStatus: the program's status object for a running transfer.
//
// Report turns the engine's state into the host's caption: a failure code shows its caption
// ("Xmodem: Timeout error"); otherwise a grown byte count shows "Ymodem: receive 12345 bytes"
// (for ASCII only every 128 bytes), and a finished ASCII upload "ASCII: send complete".
// CheckAbort answers -847 once Cancel cleared the keep-going flag. Log lines go to an optional
// sink (the program shows none; `tarnel --log` prints them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cpp_all/xferstatus.h"

namespace tarnel {

class ITransferHost;

class TTransferStatus : public TXferStatus {
  public:
    explicit TTransferStatus(ITransferHost& host) : host_(host) {}

    int Report(int code) override;
    int CheckAbort() override;
    void Log(const char* text) override;
    bool Logging() const override { return static_cast<bool>(logSink_); }

    void SetLogSink(std::function<void(const char*)> sink) { logSink_ = std::move(sink); }

    // Set by the runner around a transfer.
    bool keepGoing = true;
    bool running = false;
    uint32_t shownBytes = 0;
    std::string protocolName;
    std::string directionWord;
    std::string leadIn;

  private:
    ITransferHost& host_;
    std::function<void(const char*)> logSink_;
};

}  // namespace tarnel
