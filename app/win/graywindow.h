// The gray window: the base of every MDI child of the main frame.
//
// A gray window is a QMdiSubWindow with a light gray background that knows its kind, tells the
// frame when it becomes active (its kind and its command list), handles the commands routed to
// it and keeps its placement in the desktop file.
//
// Desktop record: the base window data (short string title, word state: bit 0 minimised, bit 1
// maximised), then the version byte 0x10 and the 22-byte placement record (app/windowplacement.h)
// taken from the live window when the desktop is written. A bad version byte fails the stream
// and shows "Corrupt Desktop File" (string 89, caption 51). A window read from the desktop is put
// back by SetupWindow: its normal rectangle, then minimised at its icon position when it was
// minimised, without activating it.
#pragma once

#include <QMdiSubWindow>
#include <QRect>

#include "app/commands.h"
#include "app/commandstates.h"
#include "app/windowplacement.h"
#include "stream/pstream.h"

namespace tarnel {

class IFrameMessages;

class TGrayWindow : public QMdiSubWindow, public TPersistent {
    Q_OBJECT
  public:
    explicit TGrayWindow(QWidget* parent = nullptr);
    ~TGrayWindow() override;

    // The answer to the kind query; a plain gray window has none.
    virtual WindowKind Kind() const { return WindowKind::None; }
    // The commands this window enables or grays while it is active.
    virtual TCommandList CommandList() const { return {}; }
    // A command routed to this window; false passes it on to the frame.
    virtual bool HandleCommand(int command) { return false; }
    // Whether the window may close now (the frame's close query asks every child).
    virtual bool CanClose() { return true; }
    // Called by the frame once the window is in the MDI area; applies a restored placement.
    virtual void SetupWindow();
    // A restored window that is an icon goes back to its stored icon position. The MDI area lines
    // icons up by itself whenever one is minimised, so the frame calls this once every restored
    // window is in place.
    void PlaceIcon();
    // Sends the command list to the frame when this window is active.
    void UpdateMenus();

    bool IsActive() const { return active_; }
    bool Restored() const { return restored_; }
    // The live placement, as the desktop file stores it.
    TWindowPlacement Placement() const;
    // The placement read from the desktop file (valid when Restored()).
    const TWindowPlacement& StoredPlacement() const { return placement_; }
    bool StoredMinimized() const { return storedState_ & kStateMinimized; }

    IFrameMessages* Frame() const;
    // The frame forgets its children this way before it goes, so none tells a dying frame.
    void DetachFrame() { frame_ = nullptr; }

    std::string StreamableName() const override { return "TGrayWindow"; }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  protected:
    // Reads the format byte that opens a derived window's record. False when the stream has
    // failed or the byte is not 0x10 (the stream is then failed and message 89 shown).
    static bool ReadFormat(TPStreamIn& is);
    // Runs when the window becomes the active MDI child (after the frame was told) or stops
    // being it.
    virtual void Activated(bool active) {}
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    static constexpr uint16_t kStateMinimized = 1;
    static constexpr uint16_t kStateMaximized = 2;

    void StateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    void TrackGeometry();

    bool active_ = false;
    bool restored_ = false;
    uint16_t storedState_ = 0;
    TWindowPlacement placement_;
    QRect normal_;
    QPoint iconPos_{-1, -1};
    IFrameMessages* frame_ = nullptr;
};

}  // namespace tarnel
