// The list of the "FerrowBox" class: a QListWidget that reports the drag gesture.
//
// States: idle until the left button goes down (the press point is kept), pressed until the mouse
// moves with the button held, dragging until the button is released. Every move with the button
// held is kept from the list itself, so the selection stays on the line that was pressed however
// far the mouse travels. The release is handed to the list at the press point (it ends its own
// tracking where it began), and the real release point goes to the parent with the drop
// notification.
#pragma once

#include <QCursor>
#include <QListWidget>

namespace ferrow {

class TFerrowBox final : public QListWidget {
    Q_OBJECT
  public:
    TFerrowBox(const QCursor& dragCursor, QWidget* parent);

    bool Dragging() const { return drag_.dragging; }

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    void Post(int message, QPoint at);

    // The per-window drag state.
    struct DragState {
        bool dragging = false;
        QCursor dragCursor;
        QPoint press;
        uint16_t code = 0;
    } drag_;
};

}  // namespace ferrow
