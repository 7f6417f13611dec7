// Cutting texts to the size of a fixed field.
//
// Texts are bytes as stored. A text that is valid UTF-8 is cut before the character that would
// cross the limit, so no character is left half; any other text (Windows-1252 and the like, one
// byte per character) is cut at the limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnel {

// Whether `text` is well-formed UTF-8 (ASCII included).
bool IsValidUtf8(std::string_view text);

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a character boundary.
std::string_view CutAtCharBoundary(std::string_view text, size_t maxBytes);
// `text` without the spaces at its start and end.
inline std::string_view StripSpaces(std::string_view text) {
    size_t a = text.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    return text.substr(a, text.find_last_not_of(' ') - a + 1);
}
inline void CutToField(std::string& text, size_t maxBytes) {
    text.resize(CutAtCharBoundary(text, maxBytes).size());
}

}  // namespace tarnel
