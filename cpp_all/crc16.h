// TCrc16: CRC-16/XMODEM: polynomial 0x1021, not reflected, seed 0 by default.
#pragma once

#include "cpp_all/checkvalue.h"

namespace tarnel {

class TCrc16 final : public TCheckValue {
  public:
    uint32_t Compute(const uint8_t* bytes, size_t n, uint32_t seed = 0) const override;
    int Width() const override { return 16; }
};

}  // namespace tarnel
