// TCrc32: CRC-32 (IEEE 802.3), reflected polynomial 0xEDB88320; the seed and the final inversion
// are the caller's.
#pragma once

#include "cpp_all/checkvalue.h"

namespace tarnel {

class TCrc32 final : public TCheckValue {
  public:
    uint32_t Compute(const uint8_t* bytes, size_t n, uint32_t seed = 0) const override;
    int Width() const override { return 32; }
};

}  // namespace tarnel
