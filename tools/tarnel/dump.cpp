// tarnel dump FILE: a readable listing of a data file (see dumpwalker.h).
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/atomicfile.h"
#include "tools/tarnel/commands.h"
#include "tools/tarnel/dumpwalker.h"

namespace tarnel::tool {
namespace {

// The largest value a 32-bit offset can hold, 4294967295. A file of exactly 4 GiB is 4294967296
// bytes, one more, and is refused.
constexpr uint64_t kMaxDataFileSize = std::numeric_limits<uint32_t>::max();

}  // namespace

int RunDump(int argc, char** argv) {
    // Help counts only as the sole argument and goes to standard output with status 0. "--help"
    // followed by a second word fails the argument count below and ends with status 2.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "usage: tarnel dump FILE\n\n"
            "Lists a data file: the format byte, every pointer tag, class name, running number\n"
            "and back-reference of an object stream, and the fields of the classes whose layout\n"
            "is known. Damage is reported with its byte offset (exit status 1). A class whose\n"
            "layout is not known ends the listing at that point (exit status 0). A file that is\n"
            "not a regular file, or larger than any data file can be (4 GiB), is refused\n"
            "(exit status 1). A letter file of 0 bytes lists as \"no letters\". A call's\n"
            "session file (modem.ses) lists one line per record: time, bytes sent or\n"
            "received, and each event of the call.\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnel dump FILE\n");
        return 2;
    }
    // Only a regular file is read: a device or a pipe could be endless or block, and no data
    // file is larger than its 32-bit offsets reach.
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted and the tests below
    // judge its target.
    if (::stat(argv[1], &st) != 0) {
        std::fprintf(stderr, "tarnel dump: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    // The file type is tested before the size, because st_size gives a content length only for a
    // regular file; for a device or a pipe it says nothing useful about how much could be read.
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "tarnel dump: %s: not a regular file, so not a data file\n", argv[1]);
        return 1;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxDataFileSize) {
        std::fprintf(stderr,
                     "tarnel dump: %s: %lld bytes, larger than any data file can be (4 GiB)\n",
                     argv[1], static_cast<long long>(st.st_size));
        return 1;
    }
    int err = 0;
    // Reading can still fail after stat succeeded, since stat needs no read permission on the file
    // itself. The reason comes back through err, not errno.
    auto bytes = ReadWholeFile(argv[1], &err);
    if (!bytes) {
        std::fprintf(stderr, "tarnel dump: %s: %s\n", argv[1], std::strerror(err));
        return 1;
    }
    // The name goes along with the bytes because the format detectors choose by either one. The
    // result is the command's exit status.
    return DumpBytes(argv[1], *bytes, stdout, stderr);
}

}  // namespace tarnel::tool
