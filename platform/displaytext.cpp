/*
 * Converts between stored bytes and Unicode, using one table for the bytes where Windows-1252
 * differs from Latin-1. StoredTextToUtf8 reads the table forwards and Cp1252FromCodePoint searches
 * it backwards.
 */
#include "platform/displaytext.h"

#include <cstdint>

#include "platform/textcut.h"

namespace tarnel {
namespace {

// Windows-1252 bytes 0x80 to 0x9F; 0 marks the unassigned ones.
constexpr uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes are enough here, since the largest value passed in is 0xFFFD. For example 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string StoredTextToUtf8(std::string_view text) {
    // The choice is made for the whole text: one invalid sequence makes every byte count as
    // Windows-1252.
    if (IsValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        auto c = static_cast<uint8_t>(ch);
        uint32_t cp = c;
        if (c >= 0x80 && c < 0xA0) cp = kHigh[c - 0x80] ? kHigh[c - 0x80] : 0xFFFD;
        AppendUtf8(out, cp);
    }
    return out;
}

int Cp1252FromCodePoint(uint32_t cp) {
    if ((cp < 0x80) || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    // U+20AC gives 0x80, while U+0081 is not in the table and gives -1.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] && kHigh[i] == cp) return 0x80 + i;
    return -1;
}

}  // namespace tarnel
