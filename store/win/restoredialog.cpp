/*
 * Lets the user pick a backup file and fills the dialog from that file's header. Start and the
 * Browse button share one loop, which ends with a readable backup or a cancel. The choice goes
 * into the transfer record, which the base dialog also works on, and only after the header was
 * read, so the file, folder names and dates change together.
 */
#include "store/win/restoredialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/win/bigedit.h"
#include "app/win/idbutton.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "store/backupreader.h"
#include "store/backuprestore.h"

namespace tarnel {
namespace {}  // namespace

TRestoreDialog::TRestoreDialog(QWidget* parent, TBackupTransfer& transfer, IMessageBox& box,
                               IHelpSystem* help, TDialogRunner runFileDialog)
    : TBackupSelectDialog(parent, transfer, "RESTOREDLG", tr("Restore"), tr("Restore All"), box,
                          help, "Restore Dialog", std::move(runFileDialog)) {
    auto* field = new QWidget(this);
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(tr("Filename:"), field));
    file_ = new QLabel(tr("(no file selected)"), field);
    file_->setObjectName(QStringLiteral("id110"));
    // A label would otherwise guess the format, and a file name that looks like markup would be
    // shown as rich text.
    file_->setTextFormat(Qt::PlainText);
    row->addWidget(file_, 1);
    QPushButton* browse = IdButton(this, tr("&Browse..."), 102);
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    AddFileRow(field, browse);
}

bool TRestoreDialog::Start() {
    return Browse();
}

bool TRestoreDialog::Browse() {
    for (;;) {
        auto chosen = ChooseFile(this, BackupFileChoice(transfer_.file, true), runFileDialog_);
        // A cancel leaves the transfer record, the list and the dates alone, so an earlier good
        // choice still stands.
        if (!chosen) return false;
        TBackupReader reader;
        std::optional<TBackupReader::THeader> header;
        // The steps run in order and stop at the first failure, so the header stays empty for a
        // file that cannot be opened, lacks the signature or has no readable header.
        if (reader.Open(*chosen) && reader.HasSignature()) header = reader.ReadHeader();
        if (!header) {
            ShowResourceMessage(box_, StringId::NotABackup, StringId::ErrorCaption,
                                MB::IconExclamation);
            // The file-open dialog starts again from the last accepted file, since the rejected
            // one was not stored.
            continue;
        }
        transfer_.file = *chosen;
        file_->setText(TextFromBytes(*chosen));
        // The list shows the file's folders; the selection check takes its names from them.
        transfer_.names = header->folders;
        // Without the clear, a second Browse would add its folders below those of the file chosen
        // before.
        List()->clear();
        for (const std::string& name : header->folders)
            List()->addItem(TextFromBytes(name));
        // The header's earliest and latest dates replace whatever range was entered for an earlier
        // file.
        start_->setText(TextFromBytes(TDateRange::FormatDate(header->earliest)));
        end_->setText(TextFromBytes(TDateRange::FormatDate(header->latest)));
        return true;
    }
}

}  // namespace tarnel
