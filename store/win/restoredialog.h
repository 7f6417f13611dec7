// The restore dialog RESTOREDLG: the backup file (static 110, "(no file selected)" until one is
// chosen), the folders it holds, all letters or a date range, "Restore All" (104), Browse (102)
// and Help ("Restore Dialog").
//
// Start() runs Browse before the dialog shows: a cancelled file-open dialog means the restore
// dialog is not shown at all. A chosen file is read for its "FolderList" and "DateRange"; a file
// without both shows message 47 "Selected File is not a Backup File" and the file-open dialog
// comes back. A good file fills the static text, the folder list and the two dates.
#pragma once

#include "store/win/backupselectdialog.h"

class QLabel;

namespace tarnel {

class TRestoreDialog final : public TBackupSelectDialog {
    Q_OBJECT
  public:
    TRestoreDialog(QWidget* parent, TBackupTransfer& transfer, IMessageBox& box,
                   IHelpSystem* help = nullptr, TDialogRunner runFileDialog = {});

    // The first Browse; false when the user cancelled it (the dialog is then not to be run).
    bool Start();

  protected:
    bool FileCheck() override { return true; }

  private:
    // Runs the file-open dialog until a backup file is chosen; false on Cancel.
    bool Browse();

    QLabel* file_;
};

}  // namespace tarnel
