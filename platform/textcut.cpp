/*
 * Validates UTF-8 by decoding each character, and uses the verdict to choose where an overlong
 * text is cut.
 */
#include "platform/textcut.h"

#include <cstdint>

namespace tarnel {

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        auto c = static_cast<uint8_t>(text[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Tested before the continuation bytes are read, so a truncated last character never leads
        // past the end.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            auto d = static_cast<uint8_t>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // The minimum depends on the length used: C0 80 decodes to 0, below the two-byte minimum
        // 0x80, and is rejected.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::string_view CutAtCharBoundary(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t n = maxBytes;
    if (IsValidUtf8(text)) {
        // text[n] is the first byte dropped. Cutting 61 C3 A9 to 2 bytes finds A9, a continuation,
        // and backs up to 1.
        while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    return text.substr(0, n);
}

}  // namespace tarnel
