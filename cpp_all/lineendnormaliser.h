// TLineEndNormaliser: makes every line end of a received text CR LF.
//
// A LF not preceded by CR gets a CR before it; a CR not followed by LF gets a LF after it,
// written when the next byte turns out not to be a LF. The last byte seen is remembered across
// calls, so a CR at the end of one block and a LF at the start of the next give one CR LF.
// Finish answers the LF still owed for a CR that ended the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnel {

class TLineEndNormaliser {
  public:
    void Reset() { last_ = -1; }
    // Appends the converted form of n bytes to `out`.
    void Convert(const uint8_t* in, size_t n, std::vector<uint8_t>& out);
    // True (and forgets it) when the text ended in a lone CR whose LF is still owed.
    bool Finish();

  private:
    int last_ = -1;
};

}  // namespace tarnel
