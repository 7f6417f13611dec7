/*
 * Carries out changes to entries, services, folders and letters in memory and writes the file
 * concerned straight after. Additions are saved first and announced only once that worked;
 * removals and edits are announced first, while the object still exists, and then saved. The
 * announcing methods are virtual, so a derived host decides who else hears of a change. A false
 * result from a removal or an edit means that the save failed, while the change in memory stands.
 */
#include "dde/deskddehost.h"

#include "postoffice/addressbookfile.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/postofficefile.h"
#include "store/desk.h"
#include "store/letter.h"
#include "store/letterfile.h"

namespace tarnel {

TDeskDdeHost::TDeskDdeHost(TDesk& desk, TIdxCollTPerson& book, TIdxCollTInfoServ& postOffice,
                           TPasswordVault& vault, TProfile& profile, std::string addressBookFile,
                           std::string postOfficeFile, IMessageBox* box)
    : desk_(desk),
      book_(book),
      postOffice_(postOffice),
      vault_(vault),
      profile_(profile),
      bookFile_(std::move(addressBookFile)),
      postOfficeFile_(std::move(postOfficeFile)),
      box_(box) {}

bool TDeskDdeHost::SaveBook() {
    return SaveAddressBook(book_, bookFile_, box_) == 0;
}
bool TDeskDdeHost::SavePostOffice() {
    // The qualified name picks the free function; without it the member of the same name would be
    // found instead.
    return tarnel::SavePostOffice(postOffice_, postOfficeFile_, vault_, box_) == 0;
}

bool TDeskDdeHost::AddPerson(std::unique_ptr<TPerson>& person) {
    // Add takes the unique_ptr by reference and may empty it, so the plain address is kept for the
    // rollback and the announcement.
    TPerson* added = person.get();
    if (book_.Add(person) != AddResult::Added) return false;
    if (!SaveBook()) {
        // The save failed: the entry leaves the book again and the caller gets its ownership back,
        // as if nothing had been added.
        person = book_.Remove(added);
        return false;
    }
    PersonAnnounced(DdeChange::Added, *added);
    return true;
}

bool TDeskDdeHost::DeletePerson(TPerson& person) {
    // Has to come before Remove, because the listeners search for letters that point at this very
    // object. `gone` then keeps it alive until the book is saved.
    PersonAnnounced(DdeChange::Removed, person);
    std::unique_ptr<TPerson> gone = book_.Remove(&person);
    return SaveBook();
}

bool TDeskDdeHost::PersonChanged(TPerson& person) {
    PersonAnnounced(DdeChange::Changed, person);
    return SaveBook();
}

bool TDeskDdeHost::AddService(std::unique_ptr<TInfoServ>& service) {
    TInfoServ* added = service.get();
    if (postOffice_.Add(service) != AddResult::Added) return false;
    if (!SavePostOffice()) {
        service = postOffice_.Remove(added);
        return false;
    }
    ServiceAnnounced(DdeChange::Added, *added);
    return true;
}

bool TDeskDdeHost::DeleteService(TInfoServ& service) {
    ServiceAnnounced(DdeChange::Removed, service);
    std::unique_ptr<TInfoServ> gone = postOffice_.Remove(&service);
    return SavePostOffice();
}

bool TDeskDdeHost::ServiceChanged(TInfoServ& service) {
    ServiceAnnounced(DdeChange::Changed, service);
    return SavePostOffice();
}

bool TDeskDdeHost::ServiceInUse(const TInfoServ& service) {
    if (book_.UsesService(&service)) return true;
    // Services are compared by address, not by name, so an equal name on another object does not
    // count as use.
    for (const auto& letter : desk_.Desktop().Letters())
        if (letter->Addresses().Service() == &service) return true;
    std::vector<TLetterFile*> boxes = {&desk_.InBox(), &desk_.OutBox()};
    // A slot without a folder gives null and is skipped.
    for (int slot = 0; slot < int(TFolderDirectory::kSlots); ++slot)
        if (TLetterFile* f = desk_.Folder(slot)) boxes.push_back(f);
    for (TLetterFile* box : boxes) {
        desk_.List(*box);
        bool used = false;
        box->ForEach([&](size_t, TLetter& letter) {
            // `used` is overwritten for each letter, so the walk has to end at the first match; a
            // later letter would set it back to false.
            used = letter.Addresses().Service() == &service;
            return !used;
        });
        if (used) return true;
    }
    return false;
}

TLetterFile* TDeskDdeHost::OpenFolder(std::string_view name) {
    if (TLetterFile* box = desk_.FolderNamed(name)) return box;
    int slot = desk_.CreateFolder(name);
    return slot < 0 ? nullptr : desk_.Folder(slot);
}

bool TDeskDdeHost::PutOnDesktop(std::unique_ptr<TLetter>& letter) {
    return desk_.AddToDesktopLetters(letter) != nullptr;
}

void TDeskDdeHost::PersonAnnounced(DdeChange how, TPerson& person) {
    if (how != DdeChange::Removed) return;
    // No stored letter may keep pointing at an entry that is about to go.
    desk_.UpdateForPerson(PersonChange::Deleted, &person);
    bool unlinked = false;
    for (const auto& letter : desk_.Desktop().Letters())
        unlinked |= letter->Addresses().UnlinkPerson(&person) > 0;
    if (unlinked) desk_.SaveDesktopLetters();
}

void TDeskDdeHost::ServiceAnnounced(DdeChange how, TInfoServ& service) {
    // Entries are stored with their service's name: a renamed service is written again with them.
    if (how == DdeChange::Changed && !book_.RefreshService(&service).empty()) SaveBook();
}

}  // namespace tarnel
