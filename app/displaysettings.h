// The display settings read at start-up: the letter font, the word-wrap column and the width of a
// new letter window.
//
// The width is a vertical scroll bar, the average character width of the system's fixed-pitch
// font times the word-wrap column, a sizing frame and 8 pixels. It is measured with the system
// font even when `FixedFont` names another one. Measuring is the window layer's job; this file
// only does the sum.
#pragma once

#include <cstdint>

#include "app/fixedfont.h"

namespace tarnel {

inline constexpr int kDefaultWordWrap = 75;
inline constexpr int kLetterWidthExtra = 8;

struct TDisplaySettings {
    TFixedFont font;
    int16_t wordWrap = kDefaultWordWrap;

    static TDisplaySettings Read(const TSettings& settings);
};

int LetterWindowWidth(int scrollBarWidth, int averageCharWidth, int wordWrap, int frameWidth);

}  // namespace tarnel
