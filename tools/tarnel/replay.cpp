// tarnel replay [--quiet] SCRIPT SESSION: runs SCRIPT against the host's side of the recorded call
// SESSION (a "modem.ses" file) on a virtual clock and prints the trace (see
// exchange/callreplay.h). Exit 0 when the run matches the recording, 1 at the first point where
// the script and the recording part (shown on the last line of the trace and on standard error),
// or when the session cannot be read (the byte offset named) or the script does not compile.
// Everything the replay writes goes into a scratch directory that is removed afterwards.
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "exchange/callreplay.h"
#include "exchange/sessionfile.h"
#include "platform/atomicfile.h"
#include "tools/tarnel/commands.h"

namespace tarnel::tool {
namespace {

void Usage(FILE* out) {
    std::fprintf(
        out,
        "usage: tarnel replay [--quiet] SCRIPT SESSION\n\n"
        "Runs SCRIPT against the host's side of a recorded call and prints what the script\n"
        "does: each state entered, pattern armed and matched (with the text the host had just\n"
        "sent), time-out fired, command run, transfer (replayed as its recorded outcome) and\n"
        "letter confirmed. Each call records itself as modem.ses beside modem.log in the data\n"
        "directory (the four calls before it as modem.1.ses to modem.4.ses).\n\n"
        "Time is virtual: the host answers as fast, or as slowly, as it did in the call, and\n"
        "a replay takes as long as the script needs to run. Nothing is filed and the data\n"
        "directory is not touched; the replay works in a scratch directory of its own.\n\n"
        "Exits 0 when the run matches the recording (the same states in the same order, the\n"
        "same bytes sent, the same letters confirmed), 1 at the first point where they part,\n"
        "which is shown with the state the script was in.\n\n"
        "  --quiet   print only the outcome\n");
}

}  // namespace

int RunReplay(int argc, char** argv) {
    bool quiet = false;
    const char* script = nullptr;
    const char* session = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            Usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "tarnel replay: unknown option '%s'\n", argv[i]);
            return 2;
        } else if (!script) {
            script = argv[i];
        } else if (!session) {
            session = argv[i];
        } else {
            Usage(stderr);
            return 2;
        }
    }
    if (!script || !session) {
        Usage(stderr);
        return 2;
    }

    int err = 0;
    auto bytes = ReadWholeFile(session, &err);
    if (!bytes) {
        std::fprintf(stderr, "tarnel replay: %s: %s\n", session, std::strerror(err));
        return 1;
    }
    std::string error;
    auto file = ReadSessionFile(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
    if (!file) {
        std::fprintf(stderr, "tarnel replay: %s: %s\n", session, error.c_str());
        return 1;
    }

    std::string scratch =
        (std::filesystem::temp_directory_path() / "tarnel-replay-XXXXXX").string();
    if (!::mkdtemp(scratch.data())) {
        std::fprintf(stderr, "tarnel replay: cannot make a scratch directory: %s\n",
                     std::strerror(errno));
        return 1;
    }
    TCallReplay replay(*file, [quiet](std::string_view line) {
        if (!quiet) std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    });
    TReplayResult result = replay.Run(script, scratch);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);

    if (!result.ran) {
        std::fprintf(stderr, "tarnel replay: %s\n", result.error.c_str());
        return 1;
    }
    uint32_t recorded = file->records.empty() ? 0 : file->records.back().time;
    if (!result.matched) {
        std::printf("diverged %s\n", result.divergence.c_str());
        std::fprintf(stderr, "tarnel replay: diverged %s\n", result.divergence.c_str());
        return 1;
    }
    std::printf("matches the recording: %zu %s confirmed, %.3f s replayed of a %.3f s call\n",
                result.confirmed.size(), result.confirmed.size() == 1 ? "letter" : "letters",
                result.virtualMs / 1000.0, recorded / 1000.0);
    return 0;
}

}  // namespace tarnel::tool
