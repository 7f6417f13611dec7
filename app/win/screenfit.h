// Fitting a window's rectangle into an area: the screen's free area for the main frame, the
// client for a child window.
#pragma once

#include <QMargins>
#include <QRect>

namespace tarnel {

// `r` moved (and, where it is wider or taller than `area`, cut to its size) so that the whole of
// it lies in `area`; `r` itself when it does already.
QRect FitInside(const QRect& r, const QRect& area);

// The same for a window whose decorations (title bar, borders) stick out of `r` by `frame`:
// the decorated rectangle fits, and the answer is the undecorated one.
QRect FitInside(const QRect& r, const QMargins& frame, const QRect& area);

}  // namespace tarnel
