/*
 * Turns a left-button drag over the list into two events posted to the parent, one at the first
 * held move and one at the release. The mouse handlers share drag_: the press stores a point, the
 * first held move raises the dragging flag and the release clears it.
 */
#include "draglist/ferrowbox.h"

#include <QApplication>
#include <QMouseEvent>

#include "draglist/ferrow.h"

namespace ferrow {

TFerrowBox::TFerrowBox(const QCursor& dragCursor, QWidget* parent) : QListWidget(parent) {
    drag_.dragCursor = dragCursor;
    drag_.code = kNotifyCode;
    setObjectName(kClassName);
    // Our own gesture replaces the view's drag and drop.
    setDragEnabled(false);
}

void TFerrowBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) drag_.press = e->position().toPoint();
    QListWidget::mousePressEvent(e);
}

void TFerrowBox::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) {
        QListWidget::mouseMoveEvent(e);
        return;
    }
    // The flag puts the override cursor on the application's stack once per drag, so the single
    // restore at the release balances it.
    if (!drag_.dragging) {
        drag_.dragging = true;
        QApplication::setOverrideCursor(drag_.dragCursor);
        Post(kDragStartNotify, e->position().toPoint());
    }
    e->accept();
}

void TFerrowBox::mouseReleaseEvent(QMouseEvent* e) {
    if (!drag_.dragging || e->button() != Qt::LeftButton) {
        QListWidget::mouseReleaseEvent(e);
        return;
    }
    drag_.dragging = false;
    QApplication::restoreOverrideCursor();
    QPoint released = e->position().toPoint();
    QMouseEvent atPress(QEvent::MouseButtonRelease, QPointF(drag_.press),
                        viewport()->mapToGlobal(QPointF(drag_.press)), Qt::LeftButton, Qt::NoButton,
                        e->modifiers());
    QListWidget::mouseReleaseEvent(&atPress);
    Post(kDropNotify, released);
}

// postEvent takes ownership of the event and delivers it from the event loop, after the mouse
// handler has returned.
void TFerrowBox::Post(int message, QPoint at) {
    if (QWidget* parent = parentWidget())
        QCoreApplication::postEvent(parent, new TListNotifyEvent(message, drag_.code, at, this));
}

}  // namespace ferrow
