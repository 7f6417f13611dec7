#include <cstdio>
#include <cstring>

#include "tools/tarnel/commands.h"

namespace tarnel::tool {

int RunDump(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: tarnel dump FILE\n");
        return argc == 2 ? 0 : 2;
    }
    std::fprintf(stderr, "tarnel dump: not written yet\n");
    return 1;
}

}  // namespace tarnel::tool
