/*
 * Puts the engine's failure codes and byte counts into the host's caption, and passes a cancel
 * back to the engine through the return values of Report and CheckAbort.
 */
#include "cpp_all/transferstatus.h"

#include "cpp_all/commerror.h"
#include "cpp_all/transferhost.h"
#include "cpp_all/xferresult.h"

namespace tarnel {

// The branches rank: a failure outranks a count, and a count outranks the completion text. An
// ASCII count last shown at 256 shows again at 384.
int TTransferStatus::Report(int code) {
    bool ascii = protocolType == Protocol::Ascii;
    if (code <= XferResult::UserCancelled && code >= XferResult::Last && code != -929) {
        host_.SetCaption(Caption(code, protocolName));
    } else if (byteCount > shownBytes && (!ascii || byteCount - shownBytes > 127)) {
        host_.SetCaption(protocolName + ": " + directionWord + " " + std::to_string(byteCount) +
                         " bytes");
        shownBytes = byteCount;
    } else if (byteCount == 0 && ascii && direction == kSending && fileDone) {
        host_.SetCaption(protocolName + ": " + directionWord + " complete");
    }
    return keepGoing ? code : XferResult::UserCancelled;
}

int TTransferStatus::CheckAbort() {
    return keepGoing ? 0 : CommError::Cancelled;
}

void TTransferStatus::Log(const char* text) {
    if (logSink_) logSink_(text);
}

}  // namespace tarnel
