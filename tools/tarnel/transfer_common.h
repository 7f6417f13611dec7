// What `tarnel send` and `tarnel receive` share: option parsing, opening the port, running one
// transfer on a minimal event loop with Ctrl-C as Cancel, and printing progress and the outcome.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnel::tool {

struct TransferOptions {
    int protocol = -1;
    std::string port;
    long baud = 115200;
    bool binary = false;
    bool overwrite = false;  // a received file may replace an existing one
    char parity = 'N';       // N: 8 data bits; E, O, M, S: 7 data bits with that parity
    bool log = false;
    int kermitPacket = 0;  // 0: from the line's speed
    int kermitWindow = 1;  // 1: each packet waits for its acknowledgement
    bool kermitStream = false;
    bool kermitMinimalPrefix = false;  // --kermit-prefix minimal
    std::vector<std::string> files;
};

// Parses the options of a transfer command; answers 0 to go on, -1 after --help (usage printed
// on standard output), or 2 after a usage error (usage printed on standard error).
int ParseTransferOptions(int argc, char** argv, bool receiving, TransferOptions& out);

// Opens the port, runs the transfer and prints the outcome; answers the exit status.
int RunTransfer(const TransferOptions& options, bool sending);

}  // namespace tarnel::tool
