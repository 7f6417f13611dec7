/*
 * Asks for the name of a new folder and lets OK close the box only when the folder directory
 * reports the name free. Ok and the caller both take the name from Name, so the check runs on the
 * same cut string that the caller gets. The directory is only read here; making the folder is left
 * to the caller.
 */
#include "store/win/newfolderdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "platform/textcut.h"
#include "store/folderdirectory.h"

namespace tarnel {
namespace {}  // namespace

TNewFolderDialog::TNewFolderDialog(QWidget* parent, const TFolderDirectory& folders,
                                   IMessageBox& box)
    : QDialog(parent), folders_(folders), box_(box) {
    setObjectName(QStringLiteral("NEW_FOLDER_DLG"));
    setWindowTitle(QStringLiteral("New Folder"));
    auto* prompt = new QLabel(QStringLiteral("Enter Name of New Folder:"), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("id103"));
    // The edit counts UTF-16 units, while Name cuts the UTF-8 text: 31 letters "é" fit here but
    // make 62 bytes.
    edit_->setMaxLength(kNameMax);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("id1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("id2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TNewFolderDialog::Ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
}

std::string TNewFolderDialog::Name() const {
    std::string name = edit_->text().toStdString();
    return std::string(CutAtCharBoundary(name, kNameMax));
}

void TNewFolderDialog::Ok() {
    if (!folders_.IsNameFree(Name())) {
        ShowResourceMessage(box_, StringId::FolderExists, StringId::CreateErrorCaption,
                            MB::IconExclamation);
        // Leaving without accept keeps the typed text, so the user can change it and press OK
        // again.
        return;
    }
    accept();
}

}  // namespace tarnel
