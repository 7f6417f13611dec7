// TCallFault: something that went wrong in a call beyond the script's own flow, as the call's
// window reports it to its owner: a port that could not be opened, a transfer that failed, a letter
// that was received but could not be filed (kept under a new name instead), a letter the script
// confirmed as not received, letters that went back to the Out Box undelivered.
//
// The owner keeps them for the run (TMailExchange::Faults); `tarnel fetch` and `tarnel deliver`
// print each one's text as it comes and turn the list into their exit status. The text is one line
// that says what happened to the letters, without a caption.
#pragma once

#include <string>

namespace tarnel {

enum class CallFaultKind : int {
    PortInUse,       // another program holds the port
    PortFailed,      // the port could not be opened for another reason
    WriteFailed,     // a write to the data directory failed (a full disk); a letter may be kept
    TransferFailed,  // an upload or download ended in failure or could not start
    NotReceived,     // the script confirmed a letter as not received
    NotDelivered,    // letters went back to the Out Box (or the desktop) at the end of a call
};

struct TCallFault {
    CallFaultKind kind;
    std::string text;
};

}  // namespace tarnel
