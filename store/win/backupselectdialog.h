// What the backup and restore dialogs share: the folder list of the multiple selection dialog,
// "&All Letters" (103) or "&Date Range:" (105) with the start (107) and end (108) dates, and
// "&Browse..." (102) for the backup file.
//
// OK runs the selection check, then the date check (a refused range shows message 41 "Invalid
// Date Range" and keeps the dialog open; an accepted one is written back as month/day/year),
// then the dialog's own file check. On OK the transfer record holds the chosen names, dates,
// the radio choice and the file name.
#pragma once

#include "app/win/filedialog.h"
#include "app/win/selectdialog.h"
#include "store/backuptransfer.h"

class QGridLayout;
class QLineEdit;
class QRadioButton;

namespace tarnel {

class TBackupSelectDialog : public TSelectDialog {
    Q_OBJECT
  public:
    // The file-open dialog of Browse (the filter of backup files, its title and extension).
    static TFileChoice BackupFileChoice(const std::string& initial, bool mustExist);

    TBackupSelectDialog(QWidget* parent, TBackupTransfer& transfer, const char* dialogName,
                        const QString& caption, const QString& allText, IMessageBox& box,
                        IHelpSystem* help, std::string helpKey, TDialogRunner runFileDialog);

  protected:
    bool MoreChecks() override;
    // The check of the file named in the dialog; true passes.
    virtual bool FileCheck() = 0;
    // Adds a row for the file (edit or static text and the Browse button) under the dates.
    void AddFileRow(QWidget* fileField, QWidget* browse);

    TBackupTransfer& transfer_;
    IMessageBox& box_;
    TDialogRunner runFileDialog_;
    QRadioButton* all_;
    QRadioButton* range_;
    QLineEdit* start_;
    QLineEdit* end_;

  private:
    QGridLayout* grid_;
};

}  // namespace tarnel
