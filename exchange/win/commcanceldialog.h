// TCommCancelDialog: the question "You are still online, abort the connection?" (COMMCANCEL_DLG,
// caption "Warning:", buttons 6 "&Y" and 7 "&N"). Modeless for the program's code but modal to
// the main window, which takes no input while it shows (the call and the other windows stay
// live). Either button closes it and hands the answer to the Answer callback once; closing it
// any other way answers no.
#pragma once

#include <QDialog>
#include <functional>

namespace tarnel {

class TCommCancelDialog final : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kYes = 6, kNo = 7;

    TCommCancelDialog(QWidget* mainWindow, std::function<void(bool)> answer);

  protected:
    void done(int result) override;

  private:
    std::function<void(bool)> answer_;
};

}  // namespace tarnel
