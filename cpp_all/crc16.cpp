#include "cpp_all/crc16.h"

#include <array>

namespace tarnel {
namespace {

// kTables[k][x]: the CRC of byte x followed by k zero bytes. Eight bytes then fold in one step:
// the register's two bytes go into the first two, and each byte's share is looked up by how
// many bytes follow it.
using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 8;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
        t[0][i] = static_cast<uint16_t>(c);
    }
    for (size_t k = 1; k < 8; ++k)
        for (size_t i = 0; i < 256; ++i) {
            uint16_t prev = t[k - 1][i];
            t[k][i] = static_cast<uint16_t>((prev << 8) ^ t[0][prev >> 8]);
        }
    return t;
}
constexpr Tables kTables = MakeTables();

}  // namespace

uint32_t TCrc16::Compute(const uint8_t* bytes, size_t n, uint32_t seed) const {
    uint16_t crc = static_cast<uint16_t>(seed);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint8_t* p = bytes + i;
        crc =
            static_cast<uint16_t>(kTables[7][(crc >> 8) ^ p[0]] ^ kTables[6][(crc & 0xFF) ^ p[1]] ^
                                  kTables[5][p[2]] ^ kTables[4][p[3]] ^ kTables[3][p[4]] ^
                                  kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]]);
    }
    for (; i < n; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kTables[0][((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

}  // namespace tarnel
