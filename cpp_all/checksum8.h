// TChecksum8: sum of the bytes; only the low 8 bits are kept.
#pragma once

#include "cpp_all/checkvalue.h"

namespace tarnel {

class TChecksum8 final : public TCheckValue {
  public:
    uint32_t Compute(const uint8_t* bytes, size_t n, uint32_t seed = 0) const override;
    int Width() const override { return 8; }
};

}  // namespace tarnel
