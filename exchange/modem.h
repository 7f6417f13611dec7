// TModem: the line of a call with the Hayes command buffer on top.
//
// The buffer holds the next command without its "AT" prefix (at most 256 characters); ToneDial
// and Hangup append to it and Send writes "AT", the buffer and a carriage return, then empties
// it. Transmit writes text whole: the port's send queue is small, so it waits for room (calling
// the port's Idle between slices) for at most kWriteLimitMs. A line that has gone (the port hung
// up) fails at once, and so does a wait during which the call closed the line: what Idle
// dispatches may destroy this very object.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cpp_all/commlink.h"

namespace tarnel {

class TModem final : public TCommLink {
  public:
    static constexpr size_t kCommandMax = 256;
    static constexpr uint32_t kWriteLimitMs = 10000;

    explicit TModem(TCommPort& port) : TCommLink(port), alive_(std::make_shared<bool>(true)) {}

    void ToneDial(std::string_view number);
    void Hangup() { Append("H0"); }
    // Writes "AT", the buffer and a carriage return; empties the buffer. Answers Transmit's code.
    int Send();
    const std::string& Command() const { return command_; }

    // Writes all of `text`: 0, or a negative code when the line refused it for too long.
    int Transmit(std::string_view text);

  private:
    void Append(std::string_view text);

    std::string command_;
    std::shared_ptr<bool> alive_;  // expires with the object (see Transmit)
};

}  // namespace tarnel
