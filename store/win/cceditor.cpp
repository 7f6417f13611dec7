/*
 * Edits a letter's carbon copies in a list widget and touches the letter only when OK is accepted.
 * Names go from the combo to the list through Add, and back through a double click. Edited
 * completes names while the user types, using lastTyped_ to tell typing from deleting, so code
 * that sets the combo's text also brings lastTyped_ up to date, except for the completion itself.
 * accept() then rebuilds the letter's entries from the list. The address book, message box and
 * help system may each be null.
 */
#include "store/win/cceditor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/win/bigedit.h"
#include "app/win/helpsystem.h"
#include "app/win/idbutton.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/namecompletion.h"
#include "store/letter.h"

namespace tarnel {
namespace {

constexpr int kComboMax = 127;
constexpr const char* kHelpKey = "Carbon Copy Dialog";

}  // namespace

TCCEditor::TCCEditor(QWidget* parent, TLetter& letter, const TIdxCollTPerson* book,
                     IMessageBox* box, IHelpSystem* help)
    : QDialog(parent), letter_(letter), book_(book), box_(box), help_(help) {
    setObjectName(QStringLiteral("CCEDITOR"));
    setWindowTitle(QStringLiteral("Enter CC List:"));
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("id101"));
    combo_->setEditable(true);
    // Keeps Enter from adding the typed text to the drop-down names.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    // Turns off Qt's own completer, which would otherwise compete with Edited.
    combo_->setCompleter(nullptr);
    combo_->lineEdit()->setMaxLength(kComboMax);
    if (book_)
        for (const auto& p : *book_)
            if (p->Service() == letter.Addresses().Service())
                combo_->addItem(TextFromBytes(p->Name()));
    // Adding items to an empty combo selects the first one; this and the next line make it start
    // blank.
    combo_->setCurrentIndex(-1);
    combo_->setEditText(QString());
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("id102"));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Carbon copies start at entry 2; entries 0 and 1 are not shown here and are left out of the
    // duplicate check in accept().
    for (size_t i = 2; i < letter.Addresses().Count(); ++i)
        list_->addItem(TextFromBytes(letter.Addresses().DisplayName(i)));

    QPushButton* ok = IdButton(this, QStringLiteral("OK"), 1);
    ok->setDefault(true);
    add_ = IdButton(this, QStringLiteral("&Add"), 103);
    delete_ = IdButton(this, QStringLiteral("&Delete"), 104);
    QPushButton* cancel = IdButton(this, QStringLiteral("Cancel"), 2);
    QPushButton* helpButton = IdButton(this, QStringLiteral("Help"), 998);
    add_->setEnabled(false);
    delete_->setEnabled(false);

    auto* left = new QVBoxLayout;
    left->addWidget(combo_);
    left->addWidget(list_, 1);
    auto* right = new QVBoxLayout;
    for (QPushButton* b : {ok, add_, delete_, cancel, helpButton})
        right->addWidget(b);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);
    combo_->setMinimumWidth(240);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, &TCCEditor::Add);
    connect(delete_, &QPushButton::clicked, this, &TCCEditor::DeleteSelected);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        if (help_) help_->Key(kHelpKey);
    });
    connect(combo_->lineEdit(), &QLineEdit::textEdited, this, &TCCEditor::Edited);
    // Picking a name from the drop-down sends no textEdited, so Add has to be enabled here too.
    connect(combo_, &QComboBox::activated, this, [this] { add_->setEnabled(true); });
    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { delete_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(list_, &QListWidget::itemDoubleClicked, this, &TCCEditor::DoubleClicked);
    combo_->setFocus();
}

// Completes the typed text to a whole name and leaves the added part selected, so the next key
// replaces it. With "An" typed and "Anna" found, "na" is selected; typing "n" gives "Ann", longer
// than "An", and completion runs again. Backspace instead removes "na" and leaves "An", which is
// no longer than before, so the name does not come straight back.
void TCCEditor::Edited(const QString& text) {
    add_->setEnabled(true);
    bool grew = text.size() > lastTyped_.size();
    // Holds what the user typed, not the completed name; otherwise the next typed character would
    // look like a deletion.
    lastTyped_ = text;
    QLineEdit* edit = combo_->lineEdit();
    // Completion also needs the cursor at the end, so inserting in the middle of a name changes
    // nothing else.
    if (!grew || !book_ || edit->cursorPosition() != text.size()) return;
    const TPerson* person = CompleteName(*book_, text.toStdString(), letter_.Addresses().Service());
    if (!person) return;
    QString name = TextFromBytes(person->Name());
    if (name == text) return;
    edit->setText(name);
    edit->setSelection(int(text.size()), int(name.size() - text.size()));
}

void TCCEditor::Add() {
    QString text = combo_->currentText().trimmed();
    if (!text.isEmpty() && list_->findItems(text, Qt::MatchExactly).isEmpty()) list_->addItem(text);
    // The combo is emptied even when the text was blank or already listed, and Add goes off until
    // the next edit or pick.
    combo_->setCurrentIndex(-1);
    combo_->setEditText(QString());
    lastTyped_.clear();
    add_->setEnabled(false);
}

void TCCEditor::DeleteSelected() {
    // From the bottom up, so that the rows still to go keep their numbers.
    QList<int> rows;
    for (QListWidgetItem* item : list_->selectedItems())
        rows.push_back(list_->row(item));
    // selectedItems() promises no row order, hence the sort. With rows 1 and 3 selected, taking 1
    // first would move 3 to 2.
    std::sort(rows.begin(), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        delete list_->takeItem(*it);
    delete_->setEnabled(false);
}

void TCCEditor::DoubleClicked() {
    QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.size() != 1) return;
    QString text = selected.front()->text();
    // takeItem hands the item over to the caller, so it is deleted here; its text had to be copied
    // first.
    delete list_->takeItem(list_->row(selected.front()));
    combo_->setEditText(text);
    combo_->lineEdit()->selectAll();
    combo_->setFocus();
    lastTyped_ = text;
    // The line is now only in the combo. As Add is enabled and the combo has the focus, the next
    // OK puts it back in the list and does not close the dialog.
    add_->setEnabled(true);
    delete_->setEnabled(false);
}

void TCCEditor::accept() {
    QWidget* focus = focusWidget();
    bool inCombo = focus == combo_ || focus == combo_->lineEdit();
    // Add() disables the button, so a second Enter gets past this test and closes the dialog.
    if (inCombo && add_->isEnabled()) {
        Add();
        return;
    }
    // Without a message box an empty list is accepted unasked.
    if (list_->count() == 0 && box_ &&
        ShowResourceMessage(*box_, StringId::CcListEmpty, StringId::WarningCaption,
                            MB::IconExclamation | MB::YesNo) != MsgResult::Yes)
        return;
    TAddress& address = letter_.Addresses();
    // Comes after the last early return, so a declined question leaves the letter's old copies in
    // place.
    address.ClearCarbonCopies();
    const TInfoServ* service = address.Service();
    for (int i = 0; i < list_->count(); ++i) {
        std::string line = list_->item(i)->text().toStdString();
        bool known = false;
        // Compares with the entries rebuilt so far, by address as well as by name, since a linked
        // entry may show something other than the line it came from.
        for (size_t k = 2; k < address.Count() && !known; ++k)
            known = address.DisplayName(k) == line || address.Address(k) == line;
        if (known) continue;
        // Count() is the index just past the last entry, so each line is appended and the lines
        // after it are checked against it.
        address.SetEntry(address.Count(), line, line, service, book_);
    }
    QDialog::accept();
}

// Both accept() and reject() of QDialog end here, so help is closed whichever way the dialog goes.
void TCCEditor::done(int result) {
    if (help_) help_->Quit();
    QDialog::done(result);
}

}  // namespace tarnel
