// TGotMailDialog: "YOU HAVE MAIL: ... %d letters received." (GOTMAIL_DLG, caption "Tarnel
// Mail"), shown when an announcing run has brought letters. Modeless for the program's code but
// modal to the main window while it shows; centred on the screen. Button 1 closes it, and so does
// its timer after kCloseMs (tests shorten it with SetCloseAfter).
#pragma once

#include <QDialog>

class QTimer;

namespace tarnel {

class TGotMailDialog final : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kCloseMs = 10000;
    static constexpr int kText = 34;

    TGotMailDialog(QWidget* mainWindow, int count);

    void SetCloseAfter(int ms);
    QTimer* Timer() const { return timer_; }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QTimer* timer_;
};

}  // namespace tarnel
