#include "cpp_all/crc32.h"

#include <array>

namespace tarnel {
namespace {

// Eight tables for the slice-by-8 form: table k gives the CRC of a byte followed by k zero
// bytes, so eight bytes fold into the register with eight look-ups and no dependency between
// them.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}
constexpr Tables kTables = MakeTables();

uint32_t LoadLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t TCrc32::Compute(const uint8_t* bytes, size_t n, uint32_t seed) const {
    uint32_t crc = seed;
    const auto& t = kTables;
    for (; n >= 8; n -= 8, bytes += 8) {
        uint32_t a = crc ^ LoadLittle32(bytes);
        uint32_t b = LoadLittle32(bytes + 4);
        crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
              t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
    }
    for (; n > 0; --n, ++bytes)
        crc = t[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace tarnel
