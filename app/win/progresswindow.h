// A small window that shows how a long piece of work (a backup, a restore) is getting on: a line
// of text and a bar. Step() repaints at most every tenth of a second and dispatches the waiting
// events except user input, so the screen stays painted while the main window is disabled.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;

namespace tarnel {

class TProgressWindow final : public QDialog {
    Q_OBJECT
  public:
    TProgressWindow(QWidget* parent, const QString& caption);

    // `maximum` 0 shows a busy bar without an end.
    void Step(const QString& text, int value, int maximum);

  private:
    QLabel* text_;
    QProgressBar* bar_;
    QElapsedTimer shown_;
};

}  // namespace tarnel
