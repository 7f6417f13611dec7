/*
 * Shows the address book as lines of text and carries out the edits on it. A line holds no link to
 * its entry: the display text is the key both for finding the selected entry and for replacing its
 * line, so the two must stay equal. Changes go to the list, the frame and the file in turn, and
 * without a frame or an address book the commands do nothing lasting.
 */
#include "postoffice/win/addresswin.h"

#include <QListWidget>

#include "app/win/bigedit.h"
#include "app/win/framemessages.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/win/personeditor.h"

namespace tarnel {
namespace {}  // namespace

TAddressWin::TAddressWin() : TListWindow(QStringLiteral("Address Book"), "ADRBOOK") {}

void TAddressWin::SetupWindow() {
    TListWindow::SetupWindow();
    // Emptied first so that a repeated setup does not double the lines.
    List()->clear();
    IFrameMessages* frame = Frame();
    if (!frame || !frame->Services().addressBook) return;
    for (const auto& person : *frame->Services().addressBook)
        AddLine(TextFromBytes(person->DisplayText()), false);
}

TPerson* TAddressWin::SelectedPerson() const {
    QString line = SelectedLine();
    IFrameMessages* frame = Frame();
    if (line.isEmpty() || !frame || !frame->Services().addressBook) return nullptr;
    // Goes through the book in its own order and takes the first entry whose display text equals
    // the line.
    for (const auto& person : *frame->Services().addressBook)
        if (TextFromBytes(person->DisplayText()) == line) return person.get();
    return nullptr;
}

bool TAddressWin::EditPerson(TPerson& person) {
    IFrameMessages* frame = Frame();
    const TFrameServices* s = frame ? &frame->Services() : nullptr;
    TPersonEditor dialog(this, person, s ? s->addressBook : nullptr, s ? s->postOffice : nullptr,
                         s ? s->box : nullptr, s ? s->help : nullptr);
    if (prepareDialog) prepareDialog(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.Apply();
    // A new entry is not in the book yet, so its position is negative and no change is announced;
    // AddPerson announces it as added instead.
    if (frame && s->addressBook && s->addressBook->PositionOf(&person) >= 0)
        frame->AddressBookChanged(ChangeHow::Changed, &person);
    return true;
}

void TAddressWin::Save() {
    IFrameMessages* frame = Frame();
    if (!frame || !frame->Services().addressBook) return;
    const TFrameServices& s = frame->Services();
    SaveAddressBook(*s.addressBook, s.addressBookFile, s.box);
}

bool TAddressWin::AddPerson(std::unique_ptr<TPerson> person) {
    IFrameMessages* frame = Frame();
    if (!frame || !frame->Services().addressBook || !person) return false;
    // Add takes over the unique_ptr, so the plain pointer is kept beforehand for the line and the
    // announcement.
    TPerson* added = person.get();
    if (frame->Services().addressBook->Add(person) != AddResult::Added) {
        if (frame->Services().box) frame->Services().box->Beep(BeepKind::Exclamation);
        return false;
    }
    AddLine(TextFromBytes(added->DisplayText()), true);
    frame->AddressBookChanged(ChangeHow::Added, added);
    Save();
    return true;
}

void TAddressWin::NewEntry() {
    auto person = std::make_unique<TPerson>();
    if (EditPerson(*person)) AddPerson(std::move(person));
}

void TAddressWin::EditEntry() {
    TPerson* person = SelectedPerson();
    if (!person) return;
    // Taken before the dialog runs: Apply changes the display text, and the line could then no
    // longer be found by it.
    QString old = SelectedLine();
    if (!EditPerson(*person)) return;
    RemoveLine(old);
    AddLine(TextFromBytes(person->DisplayText()), true);
    Save();
}

void TAddressWin::DeleteEntry() {
    TPerson* person = SelectedPerson();
    IFrameMessages* frame = Frame();
    if (!person || !frame) return;
    const TFrameServices& s = frame->Services();
    // Without a message box nobody can confirm, so nothing is deleted.
    if (!s.box ||
        ShowResourceMessage(*s.box, StringId::ConfirmDeletePerson, StringId::ConfirmCaption,
                            MB::IconQuestion | MB::YesNo) != MsgResult::Yes)
        return;
    RemoveLine(SelectedLine());
    // Announced while the entry is still in the book, so that receivers get a valid pointer.
    frame->AddressBookChanged(ChangeHow::Removed, person);
    s.addressBook->Remove(person);
    Save();
}

void TAddressWin::RefreshService(const TInfoServ* service) {
    IFrameMessages* frame = Frame();
    if (!frame || !frame->Services().addressBook) return;
    // A line is added back just where the old one was found, which keeps entries that were not
    // listed from appearing.
    for (const auto& [before, after] : frame->Services().addressBook->RefreshService(service))
        if (RemoveLine(TextFromBytes(before))) AddLine(TextFromBytes(after), false);
    Save();
}

}  // namespace tarnel
