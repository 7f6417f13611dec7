/*
 * Registers the linked-in resources on first use and picks the picture file that suits the
 * screen's pixel ratio.
 */
#include "app/win/guiresources.h"

#include <QFile>
#include <QtGlobal>

// Stands outside the namespace because Q_INIT_RESOURCE declares the initialiser function, which
// would otherwise be sought inside tarnel.
static void InitResources() {
    Q_INIT_RESOURCE(resources);
}

namespace tarnel {

void EnsureGuiResources() {
    static const bool done = (InitResources(), true);
    (void)done;
}

QPixmap LoadPicture(const QString& name, qreal ratio) {
    EnsureGuiResources();
    QString large = QStringLiteral(":/images/%1@2x.png").arg(name);
    if (ratio > 1.0 && QFile::exists(large)) {
        QPixmap p(large);
        p.setDevicePixelRatio(2.0);
        return p;
    }
    return QPixmap(QStringLiteral(":/images/%1.png").arg(name));
}

}  // namespace tarnel
