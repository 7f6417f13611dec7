/*
 * Cuts the size before placing the corner, so the clamp's upper bound cannot fall below its lower
 * one.
 */
#include "app/win/screenfit.h"

#include <algorithm>

namespace tarnel {

QRect FitInside(const QRect& r, const QRect& area) {
    int w = std::min(r.width(), area.width());
    int h = std::min(r.height(), area.height());
    // With an area 100 wide starting at 0, a window 30 wide at x 90 is bounded to 70.
    int x = std::clamp(r.x(), area.left(), area.left() + area.width() - w);
    int y = std::clamp(r.y(), area.top(), area.top() + area.height() - h);
    return QRect(x, y, w, h);
}

QRect FitInside(const QRect& r, const QMargins& frame, const QRect& area) {
    return FitInside(r + frame, area) - frame;
}

}  // namespace tarnel
