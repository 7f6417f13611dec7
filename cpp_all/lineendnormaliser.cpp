/*
 * Converts line ends one byte at a time, with the previous input byte as the only state.
 */
#include "cpp_all/lineendnormaliser.h"

namespace tarnel {

void TLineEndNormaliser::Convert(const uint8_t* in, size_t n, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = in[i];
        // CR CR LF becomes CR LF CR LF.
        if (last_ == '\r' && c != '\n') out.push_back('\n');
        if (c == '\n' && last_ != '\r') out.push_back('\r');
        out.push_back(c);
        last_ = c;
    }
}

bool TLineEndNormaliser::Finish() {
    bool owed = last_ == '\r';
    last_ = -1;
    return owed;
}

}  // namespace tarnel
