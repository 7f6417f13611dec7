/*
 * Shows a list of names and hands back the chosen ones through the caller's own vector, which the
 * dialog holds by reference for its whole life. The constructor fills the list and wires the
 * buttons; the form decides the selection mode and whether the button for all names exists. Both
 * accepting paths end in Ok, which writes the vector only after its checks have passed, so a
 * cancelled dialog leaves it as it was.
 */
#include "app/win/selectdialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/win/bigedit.h"
#include "app/win/helpsystem.h"
#include "app/win/idbutton.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "platform/strings.h"

namespace tarnel {
namespace {
// Counted in bytes, because the caption is cut before it is converted to text.
constexpr size_t kCaptionMax = 63;

}  // namespace

TSelectDialog::TSelectDialog(QWidget* parent, std::vector<std::string>& names, Form form,
                             int captionId, int allButtonId, IMessageBox& box, IHelpSystem* help,
                             std::string helpKey)
    : QDialog(parent),
      names_(names),
      form_(form),
      box_(box),
      help_(help),
      helpKey_(std::move(helpKey)) {
    setObjectName(form == Form::Multiple ? QStringLiteral("MULTISELDLG")
                                         : QStringLiteral("SINGLESELDLG"));
    setWindowTitle(TextFromBytes(LoadString(captionId).substr(0, kCaptionMax)));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("id101"));
    list_->setSelectionMode(form == Form::Multiple ? QAbstractItemView::MultiSelection
                                                   : QAbstractItemView::SingleSelection);
    // Rows go in unsorted, so row i stands for names_[i]; Ok depends on that match.
    for (const std::string& n : names_)
        list_->addItem(TextFromBytes(n));

    auto* buttons = new QHBoxLayout;
    QPushButton* ok = IdButton(this, tr("OK"), 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TSelectDialog::Ok);
    buttons->addWidget(ok);
    QPushButton* cancel = IdButton(this, tr("Cancel"), 2);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    // The single form never looks up allButtonId.
    if (form == Form::Multiple) {
        QPushButton* all = IdButton(this, TextFromBytes(LoadString(allButtonId)), 104);
        connect(all, &QPushButton::clicked, this, &TSelectDialog::All);
        buttons->addWidget(all);
    }
    QPushButton* helpButton = IdButton(this, tr("Help"), 998);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        if (help_ && !helpKey_.empty()) help_->Key(helpKey_);
    });
    buttons->addWidget(helpButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(320, 280);
}

void TSelectDialog::Ok() {
    std::vector<std::string> chosen;
    // Walking the rows by index keeps list order, whatever order they were clicked in. The size
    // test guards the index, since names_ belongs to the caller and could be shorter than the
    // list.
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected() && size_t(i) < names_.size()) chosen.push_back(names_[i]);
    if (chosen.empty()) {
        ShowResourceMessage(box_, StringId::NoFoldersSelected, StringId::ErrorCaption,
                            MB::IconExclamation);
        return;
    }
    // Runs while names_ is still whole, so a refusal leaves the rows and the vector matching for
    // the next try.
    if (!MoreChecks()) return;
    names_ = std::move(chosen);
    accept();
}

void TSelectDialog::All() {
    // An empty list passes the count test as 0 against 0; Ok then reports that nothing is
    // selected.
    list_->selectAll();
    int selected = int(list_->selectedItems().size());
    if (selected != list_->count()) {
        ShowResourceMessage(box_, StringId::SelectionFailed, StringId::ErrorCaptionPlain,
                            MB::IconExclamation);
        return;
    }
    Ok();
}

// Accepting and rejecting both pass through here, so help is told to quit however the dialog ends.
void TSelectDialog::done(int result) {
    if (help_ && !helpKey_.empty()) help_->Quit();
    QDialog::done(result);
}

}  // namespace tarnel
