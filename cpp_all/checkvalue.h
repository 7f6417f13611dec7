// TCheckValue: the check values of the transfer protocols (a small family with one operation).
//
// Compute folds n bytes into `seed` and answers the new value; the caller keeps the running
// value between blocks. Width is 8, 16 or 32 bits. The CRC tables are computed at compile time
// and shared by every object of their kind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnel {

class TCheckValue {
  public:
    virtual ~TCheckValue() = default;
    virtual uint32_t Compute(const uint8_t* bytes, size_t n, uint32_t seed = 0) const = 0;
    virtual int Width() const = 0;
};

}  // namespace tarnel
