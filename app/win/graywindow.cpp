/*
 * Keeps a child window's placement current while it is moved, minimised and maximised, and carries
 * it through the desktop stream and back. Qt's move, resize and state events feed a normal
 * rectangle and an icon position, which Placement() combines with the live state when Write runs.
 * On the way back Read just stores what it finds and SetupWindow applies it, so Read has to come
 * first. State changes also drive activation: the frame hears the kind, then the command list, and
 * the derived window's hook runs last.
 */
#include "app/win/graywindow.h"

#include <QMdiArea>
#include <QMoveEvent>
#include <QPalette>

#include "app/win/framemessages.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"

namespace tarnel {
namespace {}  // namespace

// A null window fails both casts and so gives None.
WindowKind QueryKind(const QWidget* window) {
    if (auto* gray = dynamic_cast<const TGrayWindow*>(window)) return gray->Kind();
    if (dynamic_cast<const IFrameMessages*>(window)) return WindowKind::Desktop;
    return WindowKind::None;
}

TGrayWindow::TGrayWindow(QWidget* parent) : QMdiSubWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    setPalette(pal);
    setAutoFillBackground(true);
    connect(this, &QMdiSubWindow::windowStateChanged, this, &TGrayWindow::StateChanged);
}

TGrayWindow::~TGrayWindow() {
    // The sub-window base still reports state changes while it is destroyed.
    disconnect(this, &QMdiSubWindow::windowStateChanged, this, &TGrayWindow::StateChanged);
    // The derived part is already gone here, so Kind() asked during this call answers None,
    // whatever the window was.
    if (frame_) frame_->ChildDestroyed(this);
}

IFrameMessages* TGrayWindow::Frame() const {
    if (frame_) return frame_;
    QMdiArea* area = mdiArea();
    return area ? dynamic_cast<IFrameMessages*>(area->window()) : nullptr;
}

void TGrayWindow::SetupWindow() {
    frame_ = Frame();
    if (!restored_) {
        TrackGeometry();
        return;
    }
    // The stored right and bottom are exclusive but QRect's two-point constructor takes an
    // inclusive corner, hence the minus one.
    setGeometry(QRect(QPoint(placement_.left, placement_.top),
                      QPoint(placement_.right - 1, placement_.bottom - 1)));
    // Recorded before the window is minimised or maximised, so that a later Placement() still has
    // the normal rectangle.
    normal_ = geometry();
    if (storedState_ & kStateMinimized) {
        showMinimized();
        // Negative means no icon position was stored: iconPos_ starts at -1, -1, and a window that
        // was never minimised writes that.
        if (placement_.minX >= 0 && placement_.minY >= 0) move(placement_.minX, placement_.minY);
    } else if (storedState_ & kStateMaximized) {
        showMaximized();
    } else {
        show();
    }
}

void TGrayWindow::PlaceIcon() {
    if (restored_ && isMinimized() && placement_.minX >= 0 && placement_.minY >= 0)
        move(placement_.minX, placement_.minY);
}

void TGrayWindow::UpdateMenus() {
    if (!active_) return;
    if (IFrameMessages* frame = Frame()) frame->CommandStates(this, CommandList());
}

void TGrayWindow::StateChanged(Qt::WindowStates oldState, Qt::WindowStates newState) {
    bool nowActive = newState.testFlag(Qt::WindowActive);
    if (nowActive != active_) {
        // Set before UpdateMenus, which sends nothing while active_ is false.
        active_ = nowActive;
        if (active_) {
            if (IFrameMessages* frame = Frame()) frame->ChildActive(Kind(), this);
            UpdateMenus();
        }
        Activated(active_);
    }
    // An icon goes under the open windows, so that it never covers one.
    if (newState.testFlag(Qt::WindowMinimized) && !oldState.testFlag(Qt::WindowMinimized)) lower();
    TrackGeometry();
}

// A maximised or full-screen window changes neither value, so the rectangle to return to survives.
void TGrayWindow::TrackGeometry() {
    if (isMinimized())
        iconPos_ = pos();
    else if (!isMaximized() && !windowState().testFlag(Qt::WindowFullScreen))
        normal_ = geometry();
}

void TGrayWindow::moveEvent(QMoveEvent* e) {
    QMdiSubWindow::moveEvent(e);
    TrackGeometry();
}

void TGrayWindow::resizeEvent(QResizeEvent* e) {
    QMdiSubWindow::resizeEvent(e);
    TrackGeometry();
}

TWindowPlacement TGrayWindow::Placement() const {
    TWindowPlacement p;
    QRect r = normal_.isValid() ? normal_ : geometry();
    p.showCmd = isMinimized()   ? TWindowPlacement::kShowMinimized
                : isMaximized() ? TWindowPlacement::kShowMaximized
                                : TWindowPlacement::kShowNormal;
    p.minX = int16_t(iconPos_.x());
    p.minY = int16_t(iconPos_.y());
    p.left = int16_t(r.left());
    p.top = int16_t(r.top());
    // QRect::right() is one less than left plus width, so the exclusive edge is computed: left 10
    // and width 200 store 210, which SetupWindow turns back into a width of 200.
    p.right = int16_t(r.left() + r.width());
    p.bottom = int16_t(r.top() + r.height());
    return p;
}

void TGrayWindow::Write(TPStreamOut& os) const {
    os.WriteShortString(windowTitle().toUtf8().left(255).toStdString());
    uint16_t state = (isMinimized() ? kStateMinimized : 0) | (isMaximized() ? kStateMaximized : 0);
    os.WriteWord(state);
    WritePlacementRecord(os, Placement());
}

bool TGrayWindow::ReadFormat(TPStreamIn& is) {
    if (!is.Good()) return false;
    if (is.ReadFormatByte() == kFormatByte) return true;
    // With the stream failed, later ReadFormat calls on it return at their first check without a
    // second message.
    is.SetState(StreamState::Fail);
    if (is.Box())
        ShowResourceMessage(*is.Box(), StringId::CorruptDesktop, StringId::WarningCaption,
                            MB::IconExclamation);
    return false;
}

void TGrayWindow::Read(TPStreamIn& is) {
    setWindowTitle(QString::fromStdString(is.ReadShortString()));
    storedState_ = is.ReadWord();
    if (!is.Good()) return;
    if (!ReadPlacementRecord(is, placement_)) {
        if (is.Box())
            ShowResourceMessage(*is.Box(), StringId::CorruptDesktop, StringId::WarningCaption,
                                MB::IconExclamation);
        return;
    }
    // Set only once the whole record has been read; after an early return SetupWindow treats the
    // window as new and ignores the placement.
    restored_ = true;
}

}  // namespace tarnel
