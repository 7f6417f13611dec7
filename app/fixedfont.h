// The font of the letter windows, as the `FixedFont` setting names it.
//
// The setting is "Face" or "Face,Size": the text before the first comma is the face name and the
// decimal number after it the size in points; without a comma, or when no number can be read
// after it, the size is 12. An empty setting means the system's fixed-pitch font. The font is
// asked for with a character height of -size (the size without internal leading).
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

class TSettings;

inline constexpr int kDefaultFontSize = 12;

struct TFixedFont {
    bool system = true;  // the system's fixed-pitch font; face and size are then unused
    std::string face;
    int size = kDefaultFontSize;

    int Height() const { return -size; }

    static TFixedFont Parse(std::string_view setting);
    // Reads `FixedFont` (up to 126 characters) and parses it.
    static TFixedFont Read(const TSettings& settings);
};

}  // namespace tarnel
