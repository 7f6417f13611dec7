// TXferStatus: what a transfer engine reports to.
//
// The engine keeps its counters here (block numbers, byte count, errors, file name and size) and
// calls four hooks: Report at every abort check with the current result code, Log with a line of
// its log, CheckAbort to learn whether the user wants to stop, Echo with characters echoed by the
// remote. The base object does nothing in them; the program's TTransferStatus shows progress and
// carries the user's Cancel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel {

class TXferStatus {
  public:
    static constexpr int kSending = 1, kReceiving = 0;
    // Check types (index into CheckTypeName).
    static constexpr int kCheckUnknown = 0, kCheckSum8 = 1, kCheckSum16 = 2, kCheckCrc16 = 3,
                         kCheckCrc32 = 4;

    virtual ~TXferStatus() = default;

    // Stores the direction and clears every counter, the result and the file data; the
    // protocol type and the check type stay.
    virtual void Reset(int direction);
    virtual int Report(int code) { return code; }
    virtual void Log(const char* text) {}
    // Whether Log lines go anywhere; engines skip formatting them when not.
    virtual bool Logging() const { return true; }
    virtual int CheckAbort() { return 0; }
    virtual void Echo(int c) {}

    static const char* CheckTypeName(int type);
    // The caption of result code `code` ("%s: Timeout error" with the protocol name), or an
    // empty string for a code without one.
    static std::string Caption(int code, std::string_view protocolName);
    // "Xmodem", "Ymodem", "Kermit", "ASCII", "Zmodem", or "" for an unknown code.
    static const char* ProtocolName(int protocol);

    int direction = kReceiving;
    int protocolType = 0;
    int checkType = kCheckUnknown;
    std::string fileName = "<None>";
    int files = 0;
    uint32_t fileSize = 0;
    int32_t fileTime = -1;
    int blockNumberReceived = 0;
    int blockFlags = 0;
    int blockNumber = 0;
    int blockLength = 0;
    uint32_t checkValue = 0;
    uint32_t spare1 = 0;
    uint32_t byteCount = 0;
    int resultCode = 0;
    int errorCount = 0;
    int retryCount = 0;
    uint32_t spare2 = 0;
    // Set by an ASCII upload when its file has gone out (the "complete" caption).
    bool fileDone = false;
};

}  // namespace tarnel
