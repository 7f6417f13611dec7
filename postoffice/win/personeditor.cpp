/*
 * Shows one entry's name, address and mail service for editing and writes the accepted fields back
 * only in Apply. The constructor fills the fields from the entry; OK goes through accept, which
 * either beeps and stays open or closes the dialog, and both OK and Cancel close through done. The
 * caller runs Apply after an accepted dialog, so Cancel has nothing to undo. The entry is held by
 * reference and must outlive the dialog.
 */
#include "postoffice/win/personeditor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/win/bigedit.h"
#include "app/win/helpsystem.h"
#include "app/win/idbutton.h"
#include "platform/messagebox.h"
#include "platform/textcut.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/person.h"

namespace tarnel {
namespace {

constexpr const char* kHelpKey = "Mail User Dialog";

std::string Stripped(const QString& text) {
    return std::string(StripSpaces(text.toStdString()));
}

}  // namespace

TPersonEditor::TPersonEditor(QWidget* parent, TPerson& person, const TIdxCollTPerson* book,
                             const TIdxCollTInfoServ* postOffice, IMessageBox* box,
                             IHelpSystem* help)
    : QDialog(parent),
      person_(person),
      book_(book),
      postOffice_(postOffice),
      box_(box),
      help_(help) {
    setObjectName(QStringLiteral("PERSONEDITOR"));
    setWindowTitle(QStringLiteral("Mail User:"));
    name_ = new QLineEdit(TextFromBytes(person.Name()), this);
    name_->setObjectName(QStringLiteral("id102"));
    name_->setMaxLength(int(TPerson::kNameMax));
    address_ = new QLineEdit(TextFromBytes(person.Address()), this);
    address_->setObjectName(QStringLiteral("id103"));
    address_->setMaxLength(int(TPerson::kAddressMax));
    service_ = new QComboBox(this);
    service_->setObjectName(QStringLiteral("id104"));
    if (postOffice)
        for (const auto& s : *postOffice) {
            service_->addItem(TextFromBytes(s->Name()));
            if (s.get() == person.Service()) service_->setCurrentIndex(service_->count() - 1);
        }
    // Qt makes the first item added to an empty combo box current, so an entry without a service
    // needs the choice cleared. accept then refuses OK until the user picks one.
    if (!person.Service()) service_->setCurrentIndex(-1);
    name_->setMinimumWidth(260);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Name:"), name_);
    form->addRow(QStringLiteral("&Address:"), address_);
    form->addRow(QStringLiteral("&Mail Service:"), service_);
    QPushButton* ok = IdButton(this, QStringLiteral("OK"), 1);
    ok->setDefault(true);
    QPushButton* cancel = IdButton(this, QStringLiteral("Cancel"), 2);
    QPushButton* helpButton = IdButton(this, QStringLiteral("Help"), 998);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(helpButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        if (help_) help_->Key(kHelpKey);
    });
}

void TPersonEditor::accept() {
    std::string name = Stripped(name_->text());
    bool free = true;
    if (book_) {
        // The typed name is lent to the entry for the check alone and cleared before the result is
        // looked at, so neither a refused OK nor a later Cancel leaves it behind.
        person_.SetEditName(name);
        free = book_->NameIsFree(name, &person_);
        person_.SetEditName(std::nullopt);
    }
    if (!free || service_->currentIndex() < 0) {
        if (box_) box_->Beep(BeepKind::Simple);
        return;
    }
    QDialog::accept();
}

void TPersonEditor::done(int result) {
    // Accepting and rejecting both end here, so help is closed in one place; a refused OK returns
    // before this and leaves help open.
    if (help_) help_->Quit();
    QDialog::done(result);
}

// Strips again because accept kept its stripped name to itself. The display text is rebuilt last,
// once name, address and service are all set.
void TPersonEditor::Apply() {
    person_.SetName(Stripped(name_->text()));
    person_.SetAddress(Stripped(address_->text()));
    person_.SetService(postOffice_ ? postOffice_->FindByName(service_->currentText().toStdString())
                                   : nullptr);
    person_.RebuildDisplay();
}

}  // namespace tarnel
