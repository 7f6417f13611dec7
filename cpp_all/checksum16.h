// TChecksum16: sum of the bytes as unsigned values, in 16 bits.
#pragma once

#include "cpp_all/checkvalue.h"

namespace tarnel {

class TChecksum16 final : public TCheckValue {
  public:
    uint32_t Compute(const uint8_t* bytes, size_t n, uint32_t seed = 0) const override;
    int Width() const override { return 16; }
};

}  // namespace tarnel
