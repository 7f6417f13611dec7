/*
 * Adds a typed or browsed target file to the shared folder and date selection. The edit is the
 * only place the name lives while the dialog is open; FileCheck, which the base's MoreChecks calls
 * last, copies it to the transfer record and decides whether OK may go through.
 */
#include "store/win/backupdialog.h"

#include <sys/stat.h>

#include <QLineEdit>
#include <QPushButton>

#include "app/win/bigedit.h"
#include "app/win/idbutton.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"

namespace tarnel {
namespace {}  // namespace

TBackupDialog::TBackupDialog(QWidget* parent, TBackupTransfer& transfer, IMessageBox& box,
                             IHelpSystem* help, TDialogRunner runFileDialog)
    : TBackupSelectDialog(parent, transfer, "BACKUPDLG", tr("Backup"), tr("Backup All"), box, help,
                          "Backup Dialog", std::move(runFileDialog)) {
    file_ = new QLineEdit(TextFromBytes(transfer.file), this);
    file_->setObjectName(QStringLiteral("id110"));
    file_->setMaxLength(int(TBackupTransfer::kFileChars));
    file_->setPlaceholderText(tr("backup file (.mmb)"));
    QPushButton* browse = IdButton(this, tr("&Browse..."), 102);
    connect(browse, &QPushButton::clicked, this, &TBackupDialog::Browse);
    AddFileRow(file_, browse);
}

void TBackupDialog::Browse() {
    auto chosen =
        ChooseFile(this, BackupFileChoice(file_->text().toStdString(), false), runFileDialog_);
    // A file dialog left without a choice keeps the name already in the edit.
    if (chosen) file_->setText(TextFromBytes(*chosen));
}

bool TBackupDialog::FileCheck() {
    // Stored before any check, so the record holds the typed name even when the check then fails.
    transfer_.file = file_->text().toStdString();
    struct stat st {};
    if (::stat(transfer_.file.c_str(), &st) == 0) {
        switch (ShowResourceMessage(box_, StringId::FileExistsOverwrite, StringId::ConfirmCaption,
                                    MB::YesNoCancel | MB::IconQuestion)) {
            case MsgResult::Yes:
                return true;
            case MsgResult::Cancel:
                // Closes the dialog here; the false still has to go back through MoreChecks so
                // that OK is not carried on as well.
                reject();
                return false;
            default:
                return false;
        }
    }
    // Reached only when stat finds nothing under the name. The trial removes the file it creates,
    // so it must not run on an existing backup; that is why Yes above returns without it.
    if (int err = TestCreateFile(transfer_.file)) {
        if (ShowFileError(box_, FileErrorFromErrno(err), transfer_.file) == MsgResult::Cancel)
            reject();
        return false;
    }
    return true;
}

}  // namespace tarnel
