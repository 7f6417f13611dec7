// What `tarnel fetch` and `tarnel deliver` share: loading the data directory (the current
// directory: post office, address book, In Box, Out Box, desktop letters), the settings, and
// running the call manager unattended on a minimal event loop, with one progress line per call
// on standard error and Ctrl-C as the abort.
#pragma once

#include <functional>
#include <string>

namespace tarnel {
class TMailExchange;
}

namespace tarnel::tool {

struct CallOptions {
    std::string profile = "tarnelmail.ini";
    bool quiet = false;
};

// Parses --profile FILE and --quiet, leaving the other arguments in `rest`. 0 to go on, -1 after
// --help, 2 after a usage error.
int ParseCallOptions(int argc, char** argv, const char* usage, CallOptions& out,
                     std::vector<std::string>& rest);

// Loads the data directory and runs `start` (which answers whether a run started) until the
// manager is idle again. Each fault of a call is printed on standard error as it happens. Answers
// the exit status (kCallStatusHelp lists them): 0 when every call ended normally and every letter
// went where it should; else the first that applies of kExitWriteFailed (a letter could not be
// filed or written, it is kept), kExitTransferFailed (a transfer failed, a letter was not
// received), kExitPortInUse, and 1 (a call failed or ended early, a letter went back undelivered,
// or nothing could start: `nothingMessage` is printed then); kExitInUse when another writer holds
// the data directory (nothing was read or changed).
// The exit statuses of fetch and deliver, for their --help.
extern const char* const kCallStatusHelp;

int RunCalls(const CallOptions& options, const std::function<bool(TMailExchange&)>& start,
             const char* nothingMessage);

}  // namespace tarnel::tool
