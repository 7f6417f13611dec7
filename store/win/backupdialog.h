// The backup dialog BACKUPDLG: the folders to back up, all letters or a date range, and the
// backup file (edit 110, "&Browse..." 102), with "Backup All" (104) and Help ("Backup Dialog").
//
// Its file check: when the named file exists, "File Exists: Overwrite?" (caption "Please
// Confirm:") with Yes (passes), No (the dialog stays) and Cancel (the dialog closes). When it does
// not, the name is tried by creating the file and removing it; a failure shows the file-error
// box, whose Cancel closes the dialog.
#pragma once

#include "store/win/backupselectdialog.h"

namespace tarnel {

class TBackupDialog final : public TBackupSelectDialog {
    Q_OBJECT
  public:
    TBackupDialog(QWidget* parent, TBackupTransfer& transfer, IMessageBox& box,
                  IHelpSystem* help = nullptr, TDialogRunner runFileDialog = {});

  protected:
    bool FileCheck() override;

  private:
    void Browse();

    QLineEdit* file_;
};

}  // namespace tarnel
