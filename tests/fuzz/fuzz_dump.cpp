// `tarnel dump` lists any bytes without crashing, hanging or reading past the end.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/tarnel/dumpwalker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = std::fopen("/dev/null", "w");
    std::vector<uint8_t> bytes(data, data + size);
    tarnel::tool::DumpBytes("fuzz.dat", bytes, sink, sink);
    return 0;
}
