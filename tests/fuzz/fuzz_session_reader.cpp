// Any bytes read as a session file give a whole session or an error that names a byte offset
// inside the file: no crash, no read past the end, no allocation beyond what the input holds. A
// session that reads back writes the same bytes again, and lists without trouble.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/sessionfile.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto file = ReadSessionFile(bytes, error);
    if (!file) {
        if (!error.starts_with("offset ")) std::abort();
        if (std::stoull(error.substr(7)) > size) std::abort();
        return 0;
    }
    for (const auto& r : file->records)
        if (DescribeSessionRecord(r).empty()) std::abort();
    if (file->Encode() != bytes) std::abort();
    return 0;
}
