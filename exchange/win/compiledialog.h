// TCompileDialog: the compile dialog (COMPILEDLG, caption "Script File:"): the script file
// (control 101), the state being compiled (102) and the line (103). Modeless and without a close
// button: it lives from the start of a compile to its end. Show repaints at once, because the
// compile runs without returning to the event loop.
#pragma once

#include <QDialog>
#include <string_view>

class QLabel;

namespace tarnel {

class TCompileDialog final : public QDialog {
    Q_OBJECT
  public:
    TCompileDialog(QWidget* parent, std::string_view scriptFile);

    void Show(std::string_view stateName, int line);

  private:
    QLabel* file_;
    QLabel* state_;
    QLabel* line_;
};

}  // namespace tarnel
