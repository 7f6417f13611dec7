// The faults of one run, as the modem and the line apply them: what a dial answers (busy for
// the first N dials, no dial tone, no answer), stray bytes injected into what the host sends,
// and the point where the carrier drops (after N bytes of a call, or N bytes of a transfer).
// Stray bytes come from a fixed-seed generator, so a run is repeatable.
#pragma once

#include <cstdint>
#include <string>

#include "tools/tarnel/host/hostoptions.h"

namespace tarnel::tool {

class TFaultPlan {
  public:
    enum class Dial { Connect, Busy, NoDialtone, NoAnswer };

    explicit TFaultPlan(const THostOptions& options) : options_(options) {}

    // The outcome of the next dial (counts dials over the whole run).
    Dial NextDial();

    // A call begins or a transfer begins: the byte counts for the drop faults start again.
    void CallStarted() { callBytes_ = 0, transferBytes_ = -1; }
    void TransferStarted() { transferBytes_ = 0; }
    void TransferEnded() { transferBytes_ = -1; }

    // Applies the faults to `data` about to be sent while connected: stray bytes are added, and
    // the text is cut where the carrier is to drop. Answers true when the carrier drops after
    // the (cut) text.
    bool Filter(std::string& data);

  private:
    const THostOptions& options_;
    int dials_ = 0;
    long callBytes_ = 0;
    long transferBytes_ = -1;  // -1: no transfer running
    long sinceGarbage_ = 0;
    uint32_t seed_ = 12345;
};

}  // namespace tarnel::tool
