/*
 * Shows compile progress through a wait cursor and at most one dialog.
 */
#include "exchange/win/qtcompileprogress.h"

#include <QApplication>

#include "exchange/win/compiledialog.h"

namespace tarnel {

TQtCompileProgress::~TQtCompileProgress() {
    Close();
    while (busy_ > 0)
        SetBusy(false);
}

// Qt stacks override cursors, so busy_ counts the ones pushed here. An extra SetBusy(false) then
// cannot pop a cursor set elsewhere.
void TQtCompileProgress::SetBusy(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++busy_;
    } else if (busy_ > 0) {
        QApplication::restoreOverrideCursor();
        --busy_;
    }
}

void TQtCompileProgress::Open(std::string_view scriptFile) {
    Close();
    dialog_ = new TCompileDialog(parent_, scriptFile);
}

void TQtCompileProgress::Show(std::string_view stateName, int line) {
    if (dialog_) dialog_->Show(stateName, line);
}

void TQtCompileProgress::Close() {
    // The pointer is null if the parent already deleted the dialog; deleting null does nothing.
    delete dialog_.data();
    dialog_ = nullptr;
}

}  // namespace tarnel
