/*
 * Finds a pattern in a byte stream with the Knuth-Morris-Pratt method: the constructor builds a
 * failure table and Feed steps through it, so earlier bytes need not be kept.
 */
#include "exchange/patmatch.h"

#include "exchange/scriptlanguage.h"

namespace tarnel {

TPatMatch::TPatMatch(std::string_view text) : pattern_(ConvertPatternEscapes(text)) {
    if (pattern_.size() > kMaxPattern) pattern_.resize(kMaxPattern);
    // failure_[i]: length of the longest proper prefix of pattern_[0..i] that is also its suffix.
    failure_.assign(pattern_.size(), 0);
    // For "ABAB" this gives 0, 0, 1, 2.
    for (size_t i = 1, k = 0; i < pattern_.size(); ++i) {
        while (k > 0 && pattern_[i] != pattern_[k])
            k = failure_[k - 1];
        if (pattern_[i] == pattern_[k]) ++k;
        failure_[i] = static_cast<uint16_t>(k);
    }
}

bool TPatMatch::Feed(uint8_t c) {
    if (c == '\n') c = '\r';
    if (c < 32 && c != '\t' && c != '\r') return false;
    // With an empty pattern k and the size would both be 0 and the byte would count as a match.
    if (pattern_.empty()) return false;
    const char ch = static_cast<char>(c);
    size_t k = matched_;
    while (k > 0 && pattern_[k] != ch)
        k = failure_[k - 1];
    if (pattern_[k] == ch) ++k;
    if (k == pattern_.size()) {
        matched_ = 0;
        return true;
    }
    matched_ = static_cast<uint16_t>(k);
    return false;
}

}  // namespace tarnel
