#include "app/win/mdiclient.h"

#include <QMdiSubWindow>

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
