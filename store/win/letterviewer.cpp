/*
 * Presents a letter through read-only fields and a read-only pane. The base window lays out the
 * fields it gets from Field and calls ShowLetter once a letter is bound; later changes to services
 * or persons run ShowLetter again, so the display is rebuilt from the letter and nothing is
 * written back. A derived viewer can replace the text of the first field through FirstText.
 */
#include "store/win/letterviewer.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>

#include "app/win/bigedit.h"
#include "app/win/frameservices.h"
#include "postoffice/infoserv.h"
#include "store/letter.h"
#include "store/softbreaks.h"
#include "store/win/ccviewer.h"
#include "store/win/letterpane.h"

namespace tarnel {
namespace {

QLineEdit* ReadOnlyField(QWidget* parent, int id, int limit) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("id%1").arg(id));
    edit->setMaxLength(limit);
    edit->setReadOnly(true);
    return edit;
}

}  // namespace

TLetterViewer::TLetterViewer(TLetter* letter) : TLetterWindow(letter) {
    first_ = ReadOnlyField(Content(), kFirstFieldId, 80);
    service_ = ReadOnlyField(Content(), kServiceFieldId, 80);
    subject_ = ReadOnlyField(Content(), kSubjectFieldId, 127);
    subject_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Pane()->setReadOnly(true);
}

QWidget* TLetterViewer::Field(int index) const {
    switch (index) {
        case 0:
            return first_;
        case 1:
            return service_;
        default:
            return subject_;
    }
}

std::string TLetterViewer::FirstText() const {
    return Letter()->RecipientText();
}

TCommandList TLetterViewer::CommandList() const {
    TCommandList list;
    for (int c : {Cmd::DeleteLetter, Cmd::Forward, Cmd::ToFolder, Cmd::EditCc, Cmd::ExportLetter,
                  Cmd::Print})
        list.push_back({uint16_t(c), 1});
    return list;
}

void TLetterViewer::Activated(bool active) {
    // Only a window becoming active speaks for the command; the true passed below grays it,
    // because this letter has no copies to show.
    if (!active || CarbonCopies() > 0) return;
    if (IFrameMessages* frame = Frame()) frame->CommandState(Cmd::EditCc, true);
}

void TLetterViewer::SetupWindow() {
    bool restored = Restored();
    TLetterWindow::SetupWindow();
    // No letter after the base setup means the window is about to close itself; a restored window
    // is not moved.
    if (!Letter() || restored) return;
    // In an area 1000 wide a window of 700 goes to x = 150; one wider than the area starts at 0
    // rather than at a negative x.
    if (QMdiArea* area = mdiArea()) move(std::max(0, (area->viewport()->width() - width()) / 2), 0);
}

void TLetterViewer::ShowLetter() {
    TLetter* letter = Letter();
    first_->setText(TextFromBytes(FirstText()));
    const TInfoServ* service = letter->Addresses().Service();
    service_->setText(service ? TextFromBytes(service->Name()) : QString());
    subject_->setText(TextFromBytes(letter->Subject()));
    // A text longer than its field would otherwise show its end instead of its beginning.
    for (QLineEdit* e : {first_, service_, subject_})
        e->setCursorPosition(0);
    // Soft breaks only mark where the writer's screen wrapped; the pane wraps by itself.
    Pane()->SetLetterText(RemoveSoftBreaks(letter->Text()));
    CcButton()->setEnabled(CarbonCopies() > 0);
    setWindowTitle(TextFromBytes(letter->WindowTitle()));
}

void TLetterViewer::ServiceChanged(ChangeHow, const TInfoServ*) {
    if (Letter()) ShowLetter();
}

void TLetterViewer::PersonChanged(ChangeHow how, const TPerson* person) {
    if (!Letter()) return;
    // The link has to go before ShowLetter reads the addresses again, so that the letter no longer
    // refers to the removed person.
    if (how == ChangeHow::Removed) Letter()->Addresses().UnlinkPerson(person);
    ShowLetter();
}

void TLetterViewer::EditCc() {
    // The command can arrive without the button, so the button being disabled is not enough to
    // keep the dialog away.
    if (CarbonCopies() == 0) return;
    TCCViewer dialog(this, *Letter());
    dialog.exec();
}

void TLetterViewer::Write(TPStreamOut& os) const {
    TLetterWindow::Write(os);
    WriteFieldRects(os);
}

// Reads in the order Write used: the base record first, then the field rectangles.
void TLetterViewer::Read(TPStreamIn& is) {
    TLetterWindow::Read(is);
    ReadFieldRects(is);
}

}  // namespace tarnel
