// tarnel fetch: fetch mail unattended, as the program does with -fetchAll or -fetchDefault.
#include "exchange/mailexchange.h"
#include "tools/tarnel/call_common.h"
#include "tools/tarnel/commands.h"

namespace tarnel::tool {
namespace {

const char* kUsage =
    "usage: tarnel fetch [--profile FILE] [--quiet] [--all | --default | SERVICE...]\n"
    "\n"
    "Fetches mail from the services of the data directory (the current directory): every\n"
    "usable service (--all, the default), the DefService of the settings (--default), or the\n"
    "services named. Received letters go to the In Box. One line per call on standard error.\n"
    "Ctrl-C aborts the run.\n";

}  // namespace

// Separates the mode flags from the rest, then passes RunCalls one of three fetch lambdas with a
// message worded for that choice.
int RunFetch(int argc, char** argv) {
    CallOptions options;
    std::vector<std::string> rest;
    bool all = false, def = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        std::string_view a = argv[i];
        // The two mode flags are taken out here, so ParseCallOptions never sees them; argv[0] is
        // always passed on, whatever its text.
        if (i > 0 && a == "--all")
            all = true;
        else if (i > 0 && a == "--default")
            def = true;
        else
            args.push_back(argv[i]);
    }
    // A negative result ends the command with status 0, and a positive one becomes the exit
    // status.
    if (int rc =
            ParseCallOptions(static_cast<int>(args.size()), args.data(), kUsage, options, rest);
        rc != 0)
        return rc < 0 ? 0 : rc;
    // The modes exclude each other: "--all --default", or either flag together with a service
    // name, ends with status 2.
    if ((all && def) || ((all || def) && !rest.empty())) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    if (def)
        return RunCalls(
            options, [](TMailExchange& m) { return m.FetchFromDefault(true, false); },
            "Invalid or no Mail Service specified");
    // The lambda holds `rest` by reference, so it must not outlive this function.
    if (!rest.empty())
        return RunCalls(
            options, [&](TMailExchange& m) { return m.FetchFromServices(rest, true, false); },
            "None of the services named is in the Post Office");
    // Reached with --all and also with no selection at all.
    return RunCalls(
        options, [](TMailExchange& m) { return m.FetchFromAll(true, false); },
        "Either the Post Office is empty or none of the Mail Services are correctly "
        "configured.");
}

}  // namespace tarnel::tool
