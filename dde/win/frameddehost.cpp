/*
 * Runs each change through TDeskDdeHost and then brings the main frame's windows up to date. The
 * base methods call the announcing overrides here, which pass the news to the frame; after the
 * base method returns, the list in the window is rebuilt from the collection. This also happens
 * when the change failed, so the list shows what memory holds. Folders and letters go through the
 * frame as well, since they have windows of their own.
 */
#include "dde/win/frameddehost.h"

#include <QListWidget>

#include "app/win/bigedit.h"
#include "app/win/mainframe.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/win/addresswin.h"
#include "postoffice/win/postofficewin.h"
#include "store/desk.h"

namespace tarnel {

TFrameDdeHost::TFrameDdeHost(TMailMDIFrame& frame, TProfile& profile)
    : TDeskDdeHost(*frame.Services().desk, *frame.Services().addressBook,
                   *frame.Services().postOffice, *frame.Services().vault, profile,
                   frame.Services().addressBookFile, frame.Services().postOfficeFile,
                   frame.Services().box),
      frame_(frame) {}

void TFrameDdeHost::RefillBookWindow() {
    TAddressWin* w = frame_.AddressWindow();
    // Without an open window there is nothing to refill.
    if (!w) return;
    w->List()->clear();
    for (const auto& p : AddressBook())
        w->AddLine(TextFromBytes(p->DisplayText()), false);
}

void TFrameDdeHost::RefillPostOfficeWindow() {
    TPostOfficeWin* w = frame_.PostOfficeWindow();
    if (!w) return;
    w->List()->clear();
    for (const auto& s : PostOffice())
        w->AddLine(TextFromBytes(s->Name()), false);
}

bool TFrameDdeHost::AddPerson(std::unique_ptr<TPerson>& person) {
    bool ok = TDeskDdeHost::AddPerson(person);
    RefillBookWindow();
    return ok;
}

bool TFrameDdeHost::DeletePerson(TPerson& person) {
    // The announcement inside happens while the entry is still in the book; refilling only after
    // this call keeps the deleted one out of the list.
    bool ok = TDeskDdeHost::DeletePerson(person);
    RefillBookWindow();
    return ok;
}

bool TFrameDdeHost::PersonChanged(TPerson& person) {
    bool ok = TDeskDdeHost::PersonChanged(person);
    RefillBookWindow();
    return ok;
}

bool TFrameDdeHost::AddService(std::unique_ptr<TInfoServ>& service) {
    bool ok = TDeskDdeHost::AddService(service);
    RefillPostOfficeWindow();
    return ok;
}

bool TFrameDdeHost::DeleteService(TInfoServ& service) {
    bool ok = TDeskDdeHost::DeleteService(service);
    RefillPostOfficeWindow();
    return ok;
}

bool TFrameDdeHost::ServiceChanged(TInfoServ& service) {
    bool ok = TDeskDdeHost::ServiceChanged(service);
    RefillPostOfficeWindow();
    // A renamed service also touches the entries that use it, so the address book list is rebuilt
    // too.
    RefillBookWindow();
    return ok;
}

bool TFrameDdeHost::ServiceInUse(const TInfoServ& service) {
    // Open letter windows hold services the stored letters do not show yet.
    return frame_.ServiceInUse(&service) || TDeskDdeHost::ServiceInUse(service);
}

TLetterFile* TFrameDdeHost::OpenFolder(std::string_view name) {
    if (TLetterFile* box = Desk().FolderNamed(name)) return box;
    if (!frame_.CreateFolder(std::string(name))) return nullptr;
    // CreateFolder's result is used only as success or failure, so the new folder's file is looked
    // up by name.
    return Desk().FolderNamed(name);
}

bool TFrameDdeHost::PutOnDesktop(std::unique_ptr<TLetter>& letter) {
    // The desk owns the letter from here on. The window is opened on the returned object, not on
    // the caller's pointer.
    TLetter* held = Desk().AddToDesktopLetters(letter);
    if (!held) return false;
    frame_.OpenLetter(*held, false);
    return true;
}

void TFrameDdeHost::PersonAnnounced(DdeChange how, TPerson& person) {
    // The cast goes by number, so DdeChange and ChangeHow have to keep equal values: Removed is
    // passed on as 2. The base method is not called; the frame is told instead.
    frame_.AddressBookChanged(ChangeHow(int(how)), &person);
}

void TFrameDdeHost::ServiceAnnounced(DdeChange how, TInfoServ& service) {
    // The address book window rewrites and saves the entries of a renamed service.
    frame_.PostOfficeChanged(ChangeHow(int(how)), &service);
    // The base step still runs, so that after a rename the entries get written even if no address
    // book window is open.
    TDeskDdeHost::ServiceAnnounced(how, service);
}

}  // namespace tarnel
