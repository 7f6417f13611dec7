#include "app/displaysettings.h"

#include <algorithm>

#include "platform/settings.h"

namespace tarnel {

TDisplaySettings TDisplaySettings::Read(const TSettings& settings) {
    TDisplaySettings d;
    d.font = TFixedFont::Read(settings);
    // The column is a 16-bit value; a larger number in the file is held at the largest one.
    d.wordWrap = static_cast<int16_t>(std::min(settings.WordWrap(), 32767));
    return d;
}

int LetterWindowWidth(int scrollBarWidth, int averageCharWidth, int wordWrap, int frameWidth) {
    return scrollBarWidth + averageCharWidth * wordWrap + frameWidth + kLetterWidthExtra;
}

}  // namespace tarnel
