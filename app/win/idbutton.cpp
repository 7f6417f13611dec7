/*
 * Creates a button owned by its parent, with auto-default switched off because QPushButton turns
 * it on inside dialogs.
 */
#include "app/win/idbutton.h"

#include <QPushButton>

namespace tarnel {

QPushButton* IdButton(QWidget* parent, const QString& text, int id) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("id%1").arg(id));
    b->setAutoDefault(false);
    return b;
}

}  // namespace tarnel
