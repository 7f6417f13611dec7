/*
 * Encodes outgoing data: AppendRun chooses between a repeat item and plain copies, and AppendByte
 * adds the prefixes each byte needs. Both append to the caller's string and change no setting.
 */
#include "cpp_all/kermitcodec.h"

namespace tarnel {

int TKermitCodec::Check1(const uint8_t* chars, size_t n) {
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s = static_cast<uint8_t>(s + chars[i]);
    // A sum of 197 gives 197 + 3 = 200, and 200 & 63 is 8.
    return (s + (s >> 6)) & 63;
}

void TKermitCodec::AppendByte(std::string& out, uint8_t b) const {
    if (sevenBit) b &= 0x7F;
    if (qbin && (b & 0x80)) {
        out.push_back(static_cast<char>(qbin));
        b &= 0x7F;
    }
    uint8_t low = b & 0x7F;
    if (low < 32 || low == 127) {
        // With quoting active b has lost its high bit here, so 0x81 is looked up as 1.
        if (!bare[b]) {
            out.push_back(static_cast<char>(qctl));
            b = Ctl(b);
        }
    } else if (low == qctl || (qbin && low == qbin) || (repeat && low == repeat)) {
        out.push_back(static_cast<char>(qctl));
    }
    out.push_back(static_cast<char>(b));
}

void TKermitCodec::AppendRun(std::string& out, uint8_t b, int count) const {
    if (repeat && count >= 3) {
        out.push_back(static_cast<char>(repeat));
        out.push_back(static_cast<char>(ToChar(count)));
        AppendByte(out, b);
        return;
    }
    for (int i = 0; i < count; ++i)
        AppendByte(out, b);
}

}  // namespace tarnel
