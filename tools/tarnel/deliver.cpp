// tarnel deliver: deliver the Out Box unattended, as the program does with -deliverOutBox.
#include "exchange/mailexchange.h"
#include "tools/tarnel/call_common.h"
#include "tools/tarnel/commands.h"

namespace tarnel::tool {
namespace {

const char* kUsage =
    "usage: tarnel deliver [--profile FILE] [--quiet]\n"
    "\n"
    "Delivers every letter of the Out Box of the data directory (the current directory): one\n"
    "call per mail service. Delivered letters go to the In Box as Sent; a letter that could not\n"
    "be delivered goes back to the Out Box as New. One line per call on standard error.\n"
    "Ctrl-C aborts the run.\n";

}  // namespace

int RunDeliver(int argc, char** argv) {
    // The parser's result has three meanings. Zero goes on, a negative value ends the command with
    // exit status 0, and a positive value is itself the exit status.
    CallOptions options;
    std::vector<std::string> rest;
    if (int rc = ParseCallOptions(argc, argv, kUsage, options, rest); rc != 0)
        return rc < 0 ? 0 : rc;
    // The command takes no operands, so an argument the option parser left over is a usage error
    // with status 2, and no call is started.
    if (!rest.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    return RunCalls(
        options, [](TMailExchange& m) { return m.DeliverOutBox(true); },
        "The Out Box holds no letter to deliver");
}

}  // namespace tarnel::tool
