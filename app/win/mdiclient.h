// The MDI client of the main frame: the desktop background the child windows live on.
//
// Desktop record: word child count, a pointer to each child window in stacking order (bottom
// first), then the word index of the active child among them (0xFFFF for none). Children read
// back wait in Pending() until the frame sets them up.
//
// No child is ever lost outside the client: when the client changes size (a frame restored at
// another size, a smaller screen) every child is moved back inside, and an open window never
// reaches into the row of icons, so an icon never covers it.
#pragma once

#include <QMdiArea>
#include <memory>
#include <vector>

#include "stream/pstream.h"

namespace tarnel {

class TGrayWindow;

class TMailMDIClient : public QMdiArea, public TPersistent {
    Q_OBJECT
  public:
    explicit TMailMDIClient(QWidget* parent = nullptr);

    std::vector<std::unique_ptr<TGrayWindow>>& Pending() { return pending_; }
    int PendingActive() const { return pendingActive_; }
    void SetPendingActive(int index) { pendingActive_ = index; }

    // Minimised children along the bottom edge, left to right.
    void ArrangeIcons();
    // Open children one below and right of the other (by the title bar height), in creation
    // order, the last on top; each keeps its size as far as the client leaves room for it.
    void Cascade();
    // Open children side by side in a grid over the client, above the row of icons when there
    // are any, in creation order.
    void Tile();

    // The part of the client that open windows may take: all of it but the row of icons along
    // the bottom edge, when there are icons.
    QRect FreeArea() const;
    // Moves (and, where it is larger than the client, shrinks) `w` so that the whole of it lies
    // in the client: an open window inside FreeArea(), an icon inside the client.
    void KeepInside(QMdiSubWindow* w) const;
    // KeepInside for every child.
    void KeepChildrenInside();

    std::string StreamableName() const override { return "TMailMDIClient"; }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    std::vector<std::unique_ptr<TGrayWindow>> pending_;
    int pendingActive_ = -1;
};

}  // namespace tarnel
