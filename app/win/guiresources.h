// The program's Qt resources (pictures, help pages) live in the static GUI library, whose
// resource initialiser a linker may drop; EnsureGuiResources registers them (once) before use.
#pragma once

#include <QPixmap>
#include <QString>

namespace tarnel {

void EnsureGuiResources();

// The picture ":/images/<name>.png" for a screen of `ratio` device pixels to a pixel: on a scaled
// screen its twice-as-large drawing "<name>@2x.png" where there is one, so that it stays sharp.
// Its size in (unscaled) pixels is the same either way. A null pixmap when there is none.
QPixmap LoadPicture(const QString& name, qreal ratio);

}  // namespace tarnel
