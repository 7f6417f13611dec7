/*
 * Gives numeric codes their display text and puts a status object back to its starting values. The
 * lookups accept any int: a code outside their range gives an empty string or, for check types,
 * the first name.
 */
#include "cpp_all/xferstatus.h"

#include "cpp_all/xferresult.h"

namespace tarnel {
namespace {

// The order must follow the kCheck constants of TXferStatus, which serve as the index.
constexpr const char* kCheckNames[] = {"Not Determined", "1 Byte Checksum", "2 Byte Checksum",
                                       "16 bit CRC", "32 bit CRC"};

// Indexed by -901 - code.
constexpr const char* kCaptions[] = {
    "%s: User cancelled",
    "%s: File open error",
    "%s: File read error",
    "%s: File write error",
    "%s: File close error",
    "%s: Transfer error",
    "%s: Too many retries",
    "%s: Too many errors",
    "%s: Timeout error",
    "%s: RX EOF error",
    "%s: TX EOF error",
    "%s: End of transfer error",
    "%s: Sync. error",
    "%s: Remote cancelled",
    "%s: Init not acknowledged",
    "%s: Packet NAK'ed",
    "%s: Previous packet received",
    "%s: Packet integrity error",
    "%s: File header error",
    "%s: Insufficient memory for transfer",
    "%s: Internal logic error",
    "%s: Can't send NACK",
    "%s: Can't send ACK",
    "%s: Can't put char",
    "%s: Can't put buffer",
    "%s: Can't find a filename",
    "%s: File Engine not created",
    "%s: Protocol error",
    nullptr,
    "%s: Can't get char",
    "%s: General Transfer error",
    "%s: Sent no files",
    "%s: Line parity error",
};

}  // namespace

void TXferStatus::Reset(int dir) {
    direction = dir;
    fileName = "<None>";
    files = 0;
    fileSize = 0;
    fileTime = -1;
    blockNumberReceived = blockFlags = blockNumber = blockLength = 0;
    checkValue = spare1 = spare2 = 0;
    byteCount = 0;
    // Fail keeps the first code it finds and CheckAborted ignores the user after a negative one,
    // so a result left from an earlier transfer would spoil the next.
    resultCode = 0;
    errorCount = retryCount = 0;
    fileDone = false;
}

const char* TXferStatus::CheckTypeName(int type) {
    return type >= 0 && type < 5 ? kCheckNames[type] : kCheckNames[0];
}

std::string TXferStatus::Caption(int code, std::string_view protocolName) {
    if (code > XferResult::UserCancelled || code < XferResult::Last) return {};
    // Code -909 gives index 8, the time-out text. The null entry at index 28 stands for -929 and
    // keeps the later captions in step.
    const char* f = kCaptions[-901 - code];
    if (!f) return {};
    std::string s(f);
    // Relies on every caption starting with the two characters "%s"; they are replaced as text, so
    // a percent sign in the protocol name does no harm.
    s.replace(0, 2, protocolName);
    return s;
}

const char* TXferStatus::ProtocolName(int protocol) {
    switch (protocol) {
        case Protocol::Xmodem:
            return "Xmodem";
        case Protocol::Ymodem:
            return "Ymodem";
        case Protocol::Kermit:
            return "Kermit";
        case Protocol::Ascii:
            return "ASCII";
        case Protocol::Zmodem:
            return "Zmodem";
        default:
            return "";
    }
}

}  // namespace tarnel
