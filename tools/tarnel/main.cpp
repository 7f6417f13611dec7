// tarnel: the command-line companion of the program. Subcommands in the style of git; each one
// lives in its own file and registers in the table below.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tools/tarnel/commands.h"

namespace {

void Usage(FILE* out) {
    std::fprintf(out, "usage: tarnel COMMAND [ARGS...]\n\ncommands:\n");
    for (const auto& c : tarnel::tool::Commands())
        std::fprintf(out, "  %-18s %s\n", c.name, c.summary);
    std::fprintf(out, "\n'tarnel COMMAND --help' tells more.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    std::string_view cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        Usage(stdout);
        return 0;
    }
    for (const auto& c : tarnel::tool::Commands())
        if (cmd == c.name) return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "tarnel: unknown command '%s'\n", argv[1]);
    Usage(stderr);
    return 2;
}
