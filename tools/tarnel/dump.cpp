// tarnel dump FILE: a readable listing of a data file (see dumpwalker.h).
#include <cstdio>
#include <cstring>

#include "platform/atomicfile.h"
#include "tools/tarnel/commands.h"
#include "tools/tarnel/dumpwalker.h"

namespace tarnel::tool {

int RunDump(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "usage: tarnel dump FILE\n\n"
            "Lists a data file: the format byte, every pointer tag, class name, running number\n"
            "and back-reference of an object stream, and the fields of the classes whose layout\n"
            "is known. Damage is reported with its byte offset (exit status 1). A class whose\n"
            "layout is not known ends the listing at that point (exit status 0).\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnel dump FILE\n");
        return 2;
    }
    int err = 0;
    auto bytes = ReadWholeFile(argv[1], &err);
    if (!bytes) {
        std::fprintf(stderr, "tarnel dump: %s: %s\n", argv[1], std::strerror(err));
        return 1;
    }
    return DumpBytes(argv[1], *bytes, stdout, stderr);
}

}  // namespace tarnel::tool
