#include "cpp_all/crc16.h"

#include <array>

namespace tarnel {
namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 8;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
        t[i] = static_cast<uint16_t>(c);
    }
    return t;
}
constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint32_t TCrc16::Compute(const uint8_t* bytes, size_t n, uint32_t seed) const {
    uint16_t crc = static_cast<uint16_t>(seed);
    for (size_t i = 0; i < n; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

}  // namespace tarnel
