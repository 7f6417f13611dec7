// TAsciiEngine: a text file without any protocol.
//
// Sending types the file in chunks of at most 82 bytes (a CR always ends a chunk), pausing the
// line delay after each chunk and taking in (and dropping) the remote's echo; afterwards it
// waits for the transmit queue to empty and discards what arrives until the line has been quiet
// for 2 s. Receiving captures everything that arrives until the line stays quiet for 5 s (the
// normal end, answered as success), skipping blanks and control characters before the first
// printable one; text the caller already received (the lead-in) is written first.
#pragma once

#include <string>

#include "cpp_all/xferengine.h"

namespace tarnel {

class TAsciiEngine : public TXferEngine {
  public:
    static constexpr int kChunk = 82;
    static constexpr uint32_t kQuietMs = 10000;
    static constexpr uint32_t kReceiveQuietMs = 5000;
    static constexpr uint32_t kSendDrainQuietMs = 2000;

    TAsciiEngine(TCommLink& link, TXferStatus* status, uint32_t lineDelayMs = 200);

    int Send(const std::string& spec) override;
    int Receive(const char* name) override;

    void SetLeadIn(std::string text) { leadIn_ = std::move(text); }
    void SetStripLf(bool on) { stripLf_ = on; }
    void SetRecursive(bool on) { recurse_ = on; }

  private:
    void SendSide();
    int ReadChunk();
    void TakeEcho();
    bool WaitData();
    void DrainAfterSend();

    uint32_t quietMs_ = kQuietMs;
    uint32_t lineDelayMs_;
    bool recurse_ = false;
    bool stripLf_ = false;
    std::string leadIn_;
};

}  // namespace tarnel
