/*
 * Edits a new letter through fields for recipient, service and subject and a text pane. ShowLetter
 * copies the letter into them and CommitEdits copies them back; in between, modified_ tells that
 * the fields are ahead of the letter. filling_ keeps the refilling of the lists from counting as
 * an edit. Leaving the window commits a modified letter and saves the desktop letters, while
 * changes to persons or services refill the lists and commit at once.
 */
#include "store/win/lettereditor.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/win/bigedit.h"
#include "app/win/frameservices.h"
#include "platform/clock.h"
#include "platform/textcut.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/namecompletion.h"
#include "store/desktopletterfile.h"
#include "store/letter.h"
#include "store/softbreaks.h"
#include "store/win/cceditor.h"
#include "store/win/letterpane.h"

namespace tarnel {
namespace {

constexpr int kToMax = 80;
constexpr int kSubjectMax = 127;
constexpr size_t kCaptionTextMax = 127;

}  // namespace

TLetterEditor::TLetterEditor(TLetter* letter) : TLetterWindow(letter) {
    Build();
}

void TLetterEditor::Build() {
    to_ = new QComboBox(Content());
    to_->setObjectName(QStringLiteral("id%1").arg(kFirstFieldId));
    to_->setEditable(true);
    to_->setInsertPolicy(QComboBox::NoInsert);
    // The combo box's own completer is removed because ToEdited completes names itself, and the
    // two would both change the text.
    to_->setCompleter(nullptr);
    to_->lineEdit()->setMaxLength(kToMax);
    via_ = new QComboBox(Content());
    via_->setObjectName(QStringLiteral("id%1").arg(kServiceFieldId));
    subject_ = new QLineEdit(Content());
    subject_->setObjectName(QStringLiteral("id%1").arg(kSubjectFieldId));
    subject_->setMaxLength(kSubjectMax);
    subject_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FirstLabel()->setBuddy(to_);
    setTabOrder(to_, via_);
    setTabOrder(via_, subject_);
    setTabOrder(subject_, CcButton());
    setTabOrder(CcButton(), Pane());

    // textEdited is sent for typing but not for setText, so the completion in ToEdited does not
    // call itself again.
    connect(to_->lineEdit(), &QLineEdit::textEdited, this, &TLetterEditor::ToEdited);
    connect(to_, &QComboBox::activated, this, [this] {
        // The next keystroke is compared with the chosen name, not with what was typed before the
        // choice.
        lastTyped_ = to_->currentText();
        PostCaptionUpdate(true);
        modified_ = true;
    });
    connect(via_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) modified_ = true;
    });
    connect(subject_, &QLineEdit::textChanged, this, [this] {
        if (!filling_) modified_ = true;
    });
    connect(Pane(), &QTextEdit::textChanged, this, [this] {
        if (!filling_) modified_ = true;
    });
    to_->lineEdit()->installEventFilter(this);
    subject_->installEventFilter(this);
}

QWidget* TLetterEditor::Field(int index) const {
    switch (index) {
        case 0:
            return to_;
        case 1:
            return via_;
        default:
            return subject_;
    }
}

TCommandList TLetterEditor::CommandList() const {
    TCommandList list;
    for (int c : {Cmd::DeleteLetter, Cmd::DeliverLetter, Cmd::ToOutBox, Cmd::EditCc,
                  Cmd::ExportLetter, Cmd::Print})
        list.push_back({uint16_t(c), 1});
    return list;
}

void TLetterEditor::SetupWindow() {
    bool restored = Restored();
    TLetterWindow::SetupWindow();
    if (!Letter()) return;
    if (!restored) {
        const TFrameServices* s = Services();
        // Only a newly opened letter is stamped; a restored one keeps the stamp it has.
        Letter()->Stamp(s && s->clock ? *s->clock : SystemClock());
    }
    // The service is not followed here, so opening a letter leaves the service it was stored with.
    PostCaptionUpdate(false);
    to_->setFocus();
}

// Clearing the list also wipes the typed text, so it is saved and put back. `without` leaves out a
// person who is being removed but may still be in the address book.
void TLetterEditor::FillPersons(const TPerson* without) {
    const TFrameServices* s = Services();
    QString text = to_->currentText();
    filling_ = true;
    to_->clear();
    if (s && s->addressBook)
        for (const auto& p : *s->addressBook)
            if (p.get() != without) to_->addItem(TextFromBytes(p->Name()));
    to_->setCurrentIndex(-1);
    to_->setEditText(text);
    filling_ = false;
}

void TLetterEditor::FillServices(const TInfoServ* selected, const TInfoServ* without) {
    const TFrameServices* s = Services();
    filling_ = true;
    via_->clear();
    int index = -1;
    if (s && s->postOffice)
        for (const auto& service : *s->postOffice) {
            if (service.get() == without) continue;
            via_->addItem(TextFromBytes(service->Name()),
                          QVariant::fromValue(quintptr(service.get())));
            if (service.get() == selected) index = via_->count() - 1;
        }
    via_->setCurrentIndex(index);
    filling_ = false;
}

const TInfoServ* TLetterEditor::SelectedService() const {
    return via_->currentIndex() < 0
               ? nullptr
               : reinterpret_cast<const TInfoServ*>(via_->currentData().value<quintptr>());
}

void TLetterEditor::ShowLetter() {
    TLetter* letter = Letter();
    filling_ = true;
    Pane()->SetLetterText(EditorText(letter->StoredText()));
    FillServices(letter->Addresses().Service());
    FillPersons();
    const TSAddr& to = letter->Addresses().Entry(TAddress::kRecipient);
    QString toText = to.IsLinked() ? TextFromBytes(to.Person()->Name())
                                   : TextFromBytes(to.StoredAddress().value_or(""));
    // A recipient who is not in the list gives index -1. The text is set afterwards because
    // changing the index overwrites it.
    to_->setCurrentIndex(to_->findText(toText, Qt::MatchExactly));
    to_->setEditText(toText);
    lastTyped_ = toText;
    subject_->setText(TextFromBytes(CutAtCharBoundary(letter->Subject(), kSubjectMax)));
    filling_ = false;
    // FillServices and FillPersons have already turned filling_ off when the subject is set, so it
    // is this line that leaves a freshly shown letter unmodified.
    modified_ = false;
}

void TLetterEditor::ToEdited(const QString& text) {
    modified_ = true;
    bool grew = text.size() > lastTyped_.size();
    lastTyped_ = text;
    QLineEdit* edit = to_->lineEdit();
    const TFrameServices* s = Services();
    // Names are completed only when the text got longer and the cursor is at its end; otherwise a
    // deleted letter would come straight back.
    if (!grew || edit->cursorPosition() != text.size() || !s || !s->addressBook) return;
    const TPerson* person = CompleteName(*s->addressBook, text.toStdString());
    if (!person) return;
    QString name = TextFromBytes(person->Name());
    if (name != text) {
        edit->setText(name);
        // If "ab" completes to "abcd", the selection starts at 2 and covers "cd", so the next key
        // replaces it. lastTyped_ stays "ab": deleting the selection gives "ab" again, which is no
        // longer than before and is not completed.
        edit->setSelection(int(text.size()), int(name.size() - text.size()));
    }
    PostCaptionUpdate(true);
}

void TLetterEditor::PostCaptionUpdate(bool follow) {
    // Queued, so that the text is read after the current event has been dealt with. The call is
    // dropped if the editor is destroyed first.
    QTimer::singleShot(0, this, [this, follow] { CaptionUpdate(follow); });
}

void TLetterEditor::CaptionUpdate(bool follow) {
    std::string text(CutAtCharBoundary(to_->currentText().toStdString(), kCaptionTextMax));
    const TFrameServices* s = Services();
    if (follow && s && s->addressBook) {
        const TPerson* person = s->addressBook->FindByNameOrAddress(text);
        if (person && person->Service()) {
            for (int i = 0; i < via_->count(); ++i)
                if (via_->itemData(i).value<quintptr>() == quintptr(person->Service())) {
                    // This counts as an edit, since filling_ is off, so the service that was
                    // followed is committed too.
                    via_->setCurrentIndex(i);
                    break;
                }
        }
    }
    // An empty recipient leaves the last caption in place.
    if (!text.empty()) setWindowTitle(QStringLiteral("New letter to: %1").arg(TextFromBytes(text)));
}

void TLetterEditor::CommitEdits() {
    TLetter* letter = Letter();
    // Once a letter is no longer New, the fields are not written back to it.
    if (!letter || letter->Status() != LetterStatus::New) return;
    const TFrameServices* s = Services();
    letter->SetSubject(CutAtCharBoundary(subject_->text().toStdString(), kSubjectMax));
    letter->SetText(CommittedText(AddSoftBreaks(Pane()->LetterText(), Pane()->WrapColumn())));
    // Looked up by the name shown, so a service that has left the post office gives null.
    const TInfoServ* service =
        s && s->postOffice ? s->postOffice->FindByName(via_->currentText().toStdString()) : nullptr;
    std::string to = to_->currentText().toStdString();
    // An empty field is passed on as no value, not as an empty string. `who` points into `to`,
    // which must live until SetEntry returns.
    std::optional<std::string_view> who;
    if (!to.empty()) who = to;
    letter->SetEntry(TAddress::kRecipient, who, who, service, s ? s->addressBook : nullptr);
    // With no service chosen the letter must have none, whatever SetEntry left there.
    if (!service) letter->Addresses().SetService(nullptr);
    modified_ = false;
}

void TLetterEditor::Activated(bool active) {
    if (active) return;
    IFrameMessages* frame = Frame();
    // Windows also lose activation while the frame starts or closes; nothing is committed or saved
    // then.
    if (!frame || frame->Closing() || frame->Starting()) return;
    if (!modified_) return;
    CommitEdits();
    if (const TFrameServices* s = Services(); s && s->desktopLetters) s->desktopLetters->SaveFile();
}

bool TLetterEditor::eventFilter(QObject* watched, QEvent* e) {
    if (!to_ || !subject_) return TLetterWindow::eventFilter(watched, e);
    if (watched == to_->lineEdit() && e->type() == QEvent::FocusOut) PostCaptionUpdate(false);
    // Selecting is queued because the mouse click that brings the focus would clear the selection
    // again.
    if (watched == subject_ && e->type() == QEvent::FocusIn)
        QTimer::singleShot(0, subject_, [this] { subject_->selectAll(); });
    return TLetterWindow::eventFilter(watched, e);
}

// A service that was renamed stays selected through its address, and CommitEdits then finds it
// under the new name. One being removed is deselected and left out of the list, as the post office
// may still hold it during this call.
void TLetterEditor::ServiceChanged(ChangeHow how, const TInfoServ* service) {
    if (!Letter()) return;
    const TInfoServ* selected = SelectedService();
    if (how == ChangeHow::Removed && selected == service) selected = nullptr;
    bool modified = modified_;
    FillServices(selected, how == ChangeHow::Removed ? service : nullptr);
    modified_ = modified;
    CommitEdits();
}

void TLetterEditor::PersonChanged(ChangeHow how, const TPerson* person) {
    if (!Letter()) return;
    bool wasLinked = Letter()->Addresses().RefersTo(TAddress::kRecipient, person);
    bool modified = modified_;
    FillPersons(how == ChangeHow::Removed ? person : nullptr);
    if (how == ChangeHow::Changed && wasLinked) {
        // The field has to show the new name before CommitEdits runs, or the old name would be
        // written back as the recipient.
        to_->setCurrentIndex(to_->findText(TextFromBytes(person->Name()), Qt::MatchExactly));
        to_->setEditText(TextFromBytes(person->Name()));
    }
    modified_ = modified;
    CommitEdits();
}

void TLetterEditor::EditCc() {
    const TFrameServices* s = Services();
    TCCEditor dialog(this, *Letter(), s ? s->addressBook : nullptr, s ? s->box : nullptr,
                     s ? s->help : nullptr);
    // The optional hook gets the dialog before exec blocks this function.
    if (prepareCc) prepareCc(dialog);
    dialog.exec();
}

void TLetterEditor::Write(TPStreamOut& os) const {
    TLetterWindow::Write(os);
    WriteFieldRects(os);
}

void TLetterEditor::Read(TPStreamIn& is) {
    TLetterWindow::Read(is);
    // The field positions follow the base window's record, in the order Write stores them.
    ReadFieldRects(is);
}

}  // namespace tarnel
