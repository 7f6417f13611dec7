/*
 * Arranges the child windows inside the viewport and streams them with the desktop. After each
 * resize, every visible child is fitted into the area its state allows, with icons and open
 * windows treated differently. Reading only collects the children in a waiting list together with
 * the active index; it does not add them to the MDI area.
 */
#include "app/win/mdiclient.h"

#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/win/graywindow.h"
#include "app/win/screenfit.h"

namespace tarnel {
namespace {

constexpr uint16_t kNoActive = 0xFFFF;

}  // namespace

TMailMDIClient::TMailMDIClient(QWidget* parent) : QMdiArea(parent) {
    setObjectName(QStringLiteral("TMailMDIClient"));
    setBackground(QColor(0x80, 0x80, 0x80));
}

void TMailMDIClient::ArrangeIcons() {
    int x = 0;
    for (QMdiSubWindow* w : subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized()) continue;
        int wide = w->width();
        if (x + wide > viewport()->width() && x > 0) x = 0;
        w->move(x, viewport()->height() - w->height());
        x += wide;
    }
}

void TMailMDIClient::Cascade() {
    // One title bar plus a small margin, so the title of each window stays visible under the next
    // one.
    int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 4;
    QSize room = viewport()->size();
    int n = 0;
    for (QMdiSubWindow* w : subWindowList(QMdiArea::CreationOrder)) {
        if (w->isMinimized() || !w->isVisible()) continue;
        // Restored first, so that the width and height used below are the normal ones and not
        // those of the full client.
        if (w->isMaximized()) w->showNormal();
        int x = n * step, y = n * step;
        // The diagonal starts again at the top left once a child's minimum size no longer fits.
        // With a step of 24, a room 400 wide and a minimum of 150, offset 240 still fits (390) but
        // 264 does not (414).
        if (x + w->minimumWidth() > room.width() || y + w->minimumHeight() > room.height()) {
            n = 0;
            x = y = 0;
        }
        // The minimum size wins over the room left: a child 300 wide at x 200 in a room of 400
        // becomes 200 wide, but never narrower than its minimum.
        w->setGeometry(x, y, std::max(w->minimumWidth(), std::min(w->width(), room.width() - x)),
                       std::max(w->minimumHeight(), std::min(w->height(), room.height() - y)));
        w->raise();
        ++n;
    }
    // Raised after the loop, so an open active child ends above the last one placed.
    if (QMdiSubWindow* active = activeSubWindow(); active && !active->isMinimized())
        active->raise();
}

void TMailMDIClient::Tile() {
    std::vector<QMdiSubWindow*> open;
    int iconRow = 0;
    for (QMdiSubWindow* w : subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isVisible()) continue;
        if (w->isMinimized())
            iconRow = std::max(iconRow, w->height());
        else
            open.push_back(w);
    }
    // Without open children, cols would be 0 and the division for rows would fail.
    if (open.empty()) return;
    int n = int(open.size());
    // Five windows give 3 columns and 2 rows; the last row then holds 5 - 3 = 2 windows, each half
    // the width.
    int cols = int(std::ceil(std::sqrt(double(n))));
    int rows = (n + cols - 1) / cols;
    QSize room = viewport()->size();
    int height = std::max(1, room.height() - iconRow);
    for (int i = 0; i < n; ++i) {
        int row = i / cols, col = i % cols;
        // The last row shares its width among the windows left for it.
        int inRow = row == rows - 1 ? n - row * cols : cols;
        // Both edges come from the same formula, so neighbours meet without gaps despite integer
        // division: a width of 100 over three columns gives edges 0, 33, 66 and 100.
        int x0 = col * room.width() / inRow, x1 = (col + 1) * room.width() / inRow;
        int y0 = row * height / rows, y1 = (row + 1) * height / rows;
        if (open[size_t(i)]->isMaximized()) open[size_t(i)]->showNormal();
        open[size_t(i)]->setGeometry(x0, y0, x1 - x0, y1 - y0);
    }
}

// With icons 30 high, a client 300 high leaves 270 for open windows. One only 50 high fails the
// test against 60 and is left whole.
QRect TMailMDIClient::FreeArea() const {
    QRect area(QPoint(0, 0), viewport()->size());
    int iconRow = 0;
    for (QMdiSubWindow* w : subWindowList())
        if (w->isVisible() && w->isMinimized()) iconRow = std::max(iconRow, w->height());
    // A client too small for both keeps the whole height for the window.
    if (iconRow > 0 && area.height() > 2 * iconRow) area.setBottom(area.bottom() - iconRow);
    return area;
}

void TMailMDIClient::KeepInside(QMdiSubWindow* w) const {
    // A maximised child is left to Qt, and a viewport without any size offers nothing to fit into.
    if (w->isMaximized() || viewport()->width() <= 0 || viewport()->height() <= 0) return;
    QRect area = w->isMinimized() ? QRect(QPoint(0, 0), viewport()->size()) : FreeArea();
    QRect fitted = FitInside(w->geometry(), area);
    if (fitted != w->geometry()) w->setGeometry(fitted);
}

void TMailMDIClient::KeepChildrenInside() {
    for (QMdiSubWindow* w : subWindowList())
        if (w->isVisible()) KeepInside(w);
}

void TMailMDIClient::resizeEvent(QResizeEvent* e) {
    // Qt handles the resize first; the fitting then corrects the positions that result from it.
    QMdiArea::resizeEvent(e);
    KeepChildrenInside();
}

void TMailMDIClient::Write(TPStreamOut& os) const {
    std::vector<const TGrayWindow*> children;
    int active = -1;
    for (QMdiSubWindow* w : subWindowList(QMdiArea::StackingOrder))
        if (auto* g = dynamic_cast<const TGrayWindow*>(w)) {
            // The index counts only the children that are written, so it matches their position in
            // the record even when other subwindows are present.
            if (w == activeSubWindow()) active = int(children.size());
            children.push_back(g);
        }
    os.WriteWord(uint16_t(children.size()));
    for (const TGrayWindow* g : children)
        os.WritePointer(g);
    os.WriteWord(active < 0 ? kNoActive : uint16_t(active));
}

void TMailMDIClient::Read(TPStreamIn& is) {
    uint16_t n = is.ReadWord();
    // The stream state is checked on each turn, so a damaged count cannot keep the loop running
    // after a failed read.
    for (uint16_t i = 0; i < n && is.Good(); ++i) {
        std::unique_ptr<TGrayWindow> w = is.ReadOwned<TGrayWindow>();
        if (w) pending_.push_back(std::move(w));
    }
    uint16_t active = is.ReadWord();
    pendingActive_ = active == kNoActive ? -1 : int(active);
}

}  // namespace tarnel
