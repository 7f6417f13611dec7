/*
 * Builds the part common to the backup and restore dialogs on top of the multiple selection
 * dialog, and moves its state to and from one transfer record. The constructor fills the controls
 * from the record, and a derived constructor then appends its file row with AddFileRow. On OK,
 * MoreChecks copies the controls back, has the record check its dates and hands over to the
 * derived FileCheck. The record and the message box are held by reference, so both must outlive
 * the dialog.
 */
#include "store/win/backupselectdialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/win/bigedit.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "platform/strings.h"

namespace tarnel {
namespace {
// Pairs of description and pattern, with a # after each part, the last one included.
constexpr const char* kBackupFilter = "Backup Files (*.MMB)#*.mmb#All Files (*.*)#*.*#";
constexpr const char* kBackupFileTitle = "Select Backup File:";

QLineEdit* DateEdit(QWidget* parent, const std::string& text, const char* id) {
    auto* edit = new QLineEdit(TextFromBytes(text), parent);
    edit->setObjectName(QString::fromLatin1(id));
    edit->setMaxLength(int(TBackupTransfer::kDateChars));
    return edit;
}

}  // namespace

TFileChoice TBackupSelectDialog::BackupFileChoice(const std::string& initial, bool mustExist) {
    TFileChoice c;
    // A single blank counts as no name.
    c.initial = initial == " " ? std::string() : initial;
    c.filter = kBackupFilter;
    c.title = kBackupFileTitle;
    c.suffix = "mmb";
    c.mustExist = mustExist;
    return c;
}

// The base works directly on transfer.names; the radio choice and the dates reach the record only
// in MoreChecks.
TBackupSelectDialog::TBackupSelectDialog(QWidget* parent, TBackupTransfer& transfer,
                                         const char* dialogName, const QString& caption,
                                         const QString& allText, IMessageBox& box,
                                         IHelpSystem* help, std::string helpKey,
                                         TDialogRunner runFileDialog)
    : TSelectDialog(parent, transfer.names, Form::Multiple, 0, 0, box, help, std::move(helpKey)),
      transfer_(transfer),
      box_(box),
      runFileDialog_(std::move(runFileDialog)) {
    setObjectName(QString::fromLatin1(dialogName));
    setWindowTitle(caption);
    // The button was made by the base and is reached by its object name; if there is none, the
    // caption is simply not changed.
    if (auto* all = findChild<QPushButton*>(QStringLiteral("id104"))) all->setText(allText);

    auto* panel = new QWidget(this);
    grid_ = new QGridLayout(panel);
    grid_->setContentsMargins(0, 0, 0, 0);
    all_ = new QRadioButton(tr("&All Letters"), panel);
    all_->setObjectName(QStringLiteral("id103"));
    range_ = new QRadioButton(tr("&Date Range:"), panel);
    range_->setObjectName(QStringLiteral("id105"));
    auto* group = new QButtonGroup(panel);
    group->addButton(all_);
    group->addButton(range_);
    start_ = DateEdit(panel, transfer.start, "id107");
    end_ = DateEdit(panel, transfer.end, "id108");
    (transfer.allLetters ? all_ : range_)->setChecked(true);
    grid_->addWidget(all_, 0, 0, 1, 4);
    grid_->addWidget(range_, 1, 0);
    grid_->addWidget(start_, 1, 1);
    grid_->addWidget(new QLabel(tr("to"), panel), 1, 2);
    grid_->addWidget(end_, 1, 3);
    // Typing a date means a date range.
    for (QLineEdit* e : {start_, end_})
        connect(e, &QLineEdit::textEdited, range_, [this] { range_->setChecked(true); });

    // The label at 0 pushes the base's first item down to 1, so 2 puts the panel right below that
    // item. The base must already have set a QVBoxLayout.
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    auto* label = new QLabel(tr("&Folders:"), this);
    label->setBuddy(List());
    layout->insertWidget(0, label);
    layout->insertWidget(2, panel);
    resize(380, 400);
}

void TBackupSelectDialog::AddFileRow(QWidget* fileField, QWidget* browse) {
    // Rows 0 and 1 hold the radio buttons and dates, so the first call gets row 2. The field spans
    // columns 0 to 2 and the button sits in column 3, under the end date.
    int row = grid_->rowCount();
    grid_->addWidget(fileField, row, 0, 1, 3);
    grid_->addWidget(browse, row, 3);
}

// Fills the record before checking it, so after a refused range it already holds the typed dates
// and the radio choice, while the edits keep what the user typed.
bool TBackupSelectDialog::MoreChecks() {
    transfer_.allLetters = all_->isChecked();
    transfer_.start = start_->text().toStdString();
    transfer_.end = end_->text().toStdString();
    if (!transfer_.CheckDates()) {
        ShowResourceMessage(box_, StringId::InvalidDateRange, StringId::ErrorCaption,
                            MB::IconExclamation);
        return false;
    }
    // CheckDates may have rewritten the dates, so the edits are refreshed from the record. setText
    // does not emit textEdited, so this does not switch All Letters over to the date range.
    start_->setText(TextFromBytes(transfer_.start));
    end_->setText(TextFromBytes(transfer_.end));
    return FileCheck();
}

}  // namespace tarnel
