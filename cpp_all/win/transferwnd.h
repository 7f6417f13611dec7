// TTransferWnd: a running transfer as the call's window shows it.
//
// The transfer itself is the core's TTransferRunner; the engine reports through the host
// window's caption ("Zmodem: receive 12345 bytes"), and the call's window passes each caption
// here with the runner. While the runner runs, a strip shows the caption, a progress bar over the
// file's size (a busy bar when the sender gave none), the bytes moved, the rate since the start
// and the time left, and a Cancel button that clears the runner's keep-going flag: the engine
// stops at its next abort check (result -847) and the script goes on with its failure state. The
// strip hides when the runner has finished. Repaints are held to one every kRepaintMs, so a fast
// transfer spends its time on the line, not on the screen; while the strip cannot be seen (its
// call window minimised, where only the window's icon title shows the count) to one every
// kHiddenRepaintMs, and the strip's own labels and bar wait until it shows again.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarnel {

class TTransferRunner;

class TTransferWnd final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRepaintMs = 100;
    static constexpr int kHiddenRepaintMs = 1000;
    // Cancel's control id (the object name is "id2").
    static constexpr int kCancel = 2;

    explicit TTransferWnd(QWidget* parent = nullptr);

    // The host's caption changed while `runner` (null: none) belongs to the call. False when the
    // caption is a byte count that came sooner than the next repaint (the host need not show it).
    bool Update(TTransferRunner* runner, const QString& caption);
    bool Active() const { return runner_ != nullptr; }

    // "1.5 KiB", "12.0 MiB"; "12:05" or "1:02:03" for a time in seconds.
    static QString Bytes(double bytes);
    static QString Duration(uint32_t seconds);

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void Begin(TTransferRunner& runner);
    void End();
    bool Show(const QString& caption);
    // Sets the labels and the bar from shownCaption_ and the runner's status.
    void Fill();
    void Cancel();

    TTransferRunner* runner_ = nullptr;
    QElapsedTimer started_;
    QElapsedTimer shown_;
    QString shownCaption_;
    bool stale_ = false;  // the labels are behind shownCaption_ (set while out of sight)
    QLabel* caption_;
    QProgressBar* bar_;
    QLabel* figures_;
    QPushButton* cancel_;
};

}  // namespace tarnel
