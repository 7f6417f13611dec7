// The simulated host's event loop: it owns the pseudo-terminal's master side and wires the modem,
// the mail host, the fault plan and the pacer together. Bytes from the caller go to the modem;
// the modem passes online data to the mail host (or its transfer program); whatever goes back is
// filtered by the fault plan while a call is up and paced onto the line. When the caller closes
// the device the call ends, and the loop waits for the next open. With --hangup-closes a carrier
// drop also closes the master side a moment after what was queued has gone out (closing throws
// away what the caller has not read yet; then the caller's device hangs up and its carrier
// detect goes off) and continues on a new pseudo-terminal from `reopen`.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tools/tarnel/host/faultplan.h"
#include "tools/tarnel/host/hayesmodem.h"
#include "tools/tarnel/host/hostoptions.h"
#include "tools/tarnel/host/linepacer.h"
#include "tools/tarnel/host/mailhost.h"

namespace tarnel::tool {

class TSimHost : private THayesModem::Sink, private TMailHost::Sink {
  public:
    explicit TSimHost(const THostOptions& options);
    // Makes a new pseudo-terminal (its master side, or -1) after a carrier drop closed one.
    void SetReopen(std::function<int()> reopen) { reopen_ = std::move(reopen); }
    // Runs until `stop` becomes true; answers the exit status. `master` is the current master
    // side (it changes when a carrier drop closes the line).
    int Run(int& master, volatile bool& stop);

  private:
    // THayesModem::Sink
    void ToCaller(std::string_view text) override;
    void ToHost(std::string_view data) override;
    void CallUp() override;
    void CallDown() override;
    // TMailHost::Sink
    void Send(std::string_view text) override;
    void HangUp() override;
    void TransferStarted() override;
    void TransferEnded() override;

    void Flush(int master);

    const THostOptions& options_;
    TFaultPlan faults_;
    TLinePacer pacer_;
    THayesModem modem_;
    TMailHost host_;
    std::string out_;
    bool hangUp_ = false;                       // drop the carrier once what is queued has been cut
    bool closePending_ = false;                 // close the line once what is queued has gone out
    THayesModem::Clock::time_point closeAt_{};  // and the caller has had a moment to read it
    std::function<int()> reopen_;
};

}  // namespace tarnel::tool
