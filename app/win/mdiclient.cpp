#include "app/win/mdiclient.h"

#include <QMdiSubWindow>
#include <QStyle>
#include <algorithm>

#include "app/win/graywindow.h"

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
    int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 4;
    QSize room = viewport()->size();
    int n = 0;
    for (QMdiSubWindow* w : subWindowList(QMdiArea::CreationOrder)) {
        if (w->isMinimized() || !w->isVisible()) continue;
        if (w->isMaximized()) w->showNormal();
        int x = n * step, y = n * step;
        if (x + w->minimumWidth() > room.width() || y + w->minimumHeight() > room.height()) {
            n = 0;
            x = y = 0;
        }
        w->setGeometry(x, y, std::max(w->minimumWidth(), std::min(w->width(), room.width() - x)),
                       std::max(w->minimumHeight(), std::min(w->height(), room.height() - y)));
        w->raise();
        ++n;
    }
    if (QMdiSubWindow* active = activeSubWindow(); active && !active->isMinimized())
        active->raise();
}

void TMailMDIClient::Write(TPStreamOut& os) const {
    std::vector<const TGrayWindow*> children;
    int active = -1;
    for (QMdiSubWindow* w : subWindowList(QMdiArea::StackingOrder))
        if (auto* g = dynamic_cast<const TGrayWindow*>(w)) {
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
    for (uint16_t i = 0; i < n && is.Good(); ++i) {
        std::unique_ptr<TGrayWindow> w = is.ReadOwned<TGrayWindow>();
        if (w) pending_.push_back(std::move(w));
    }
    uint16_t active = is.ReadWord();
    pendingActive_ = active == kNoActive ? -1 : int(active);
}

}  // namespace tarnel
