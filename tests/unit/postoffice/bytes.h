// Hand-written byte vectors for the post office tests: little helpers that spell a record the way
// the file layout reads, field by field.
#pragma once

#include <cstdint>
#include <string>

namespace tarnel::test {

inline std::string Word(uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string Short(const std::string& s) {
    return std::string(1, static_cast<char>(s.size())) + s;
}
inline std::string IdentityIdTable() {
    std::string t;
    for (int i = 0; i < 256; ++i)
        t += Word(static_cast<uint16_t>(i));
    return t;
}
// A whole file: format byte, then one collection frame with `members` and the table.
inline std::string CollectionFile(const std::string& collName, uint16_t count,
                                  const std::string& members,
                                  const std::string& table = IdentityIdTable()) {
    return "\x10[" + Short(collName) + Word(8) + Word(0) + Word(count) + members + table + "]";
}

}  // namespace tarnel::test
