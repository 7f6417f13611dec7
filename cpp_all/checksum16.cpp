/*
 * Adds bytes to the seed modulo 65536: seed 0xFFFF and one byte 2 give 1.
 */
#include "cpp_all/checksum16.h"

namespace tarnel {

uint32_t TChecksum16::Compute(const uint8_t* bytes, size_t n, uint32_t seed) const {
    uint32_t sum = seed;
    for (size_t i = 0; i < n; ++i)
        sum += bytes[i];
    return sum & 0xFFFF;
}

}  // namespace tarnel
