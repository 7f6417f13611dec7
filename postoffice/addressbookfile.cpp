/*
 * Moves the address book between memory and its file, and turns a letter's sender into a new
 * entry. Loading opens a stream and hands it to ReadAddressBook, which resolves references through
 * a temporary TMailRefs context. Grabbing only builds and checks the entry; adding it to the book
 * is left to the caller.
 */
#include "postoffice/addressbookfile.h"

#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "store/letter.h"

namespace tarnel {
namespace {}  // namespace

bool LoadAddressBook(TIdxCollTPerson& book, const std::string& path,
                     const TIdxCollTInfoServ* postOffice, IMessageBox* box) {
    // Emptied before the open, so a missing file cannot leave the previous entries in place.
    book.FreeAll();
    TPStreamIn is(box);
    if (!is.Open(path)) return true;
    return ReadAddressBook(book, is, postOffice);
}

bool ReadAddressBook(TIdxCollTPerson& book, TPStreamIn& is, const TIdxCollTInfoServ* postOffice) {
    book.FreeAll();
    TMailRefs refs(postOffice, &book);
    // The context points at a local, so it is cleared again before returning; otherwise the stream
    // would keep a dangling pointer.
    is.SetContext(&refs);
    uint8_t version = is.ReadFormatByte();
    bool ok = true;
    // The high nibble is the major version: 0x10 gives 1 and is read, 0x0F gives 0 and is passed
    // over with `ok` still true.
    if (is.Good() && !is.AtEnd() && (version >> 4) != 0) ok = is.ReadObject(book);
    is.SetContext(nullptr);
    return ok;
}

int SaveAddressBook(const TIdxCollTPerson& book, const std::string& path, IMessageBox* box) {
    TPStreamOut os(box);
    os.WriteFormatByte();
    os.WriteObject(book);
    int err = os.SaveAtomically(path);
    if (err && box) ShowFileError(*box, FileErrorFromErrno(err), path);
    return err;
}

GrabResult CheckGrabAddress(const TLetter& letter, const TIdxCollTPerson& book) {
    GrabResult r;
    if (letter.Status() != LetterStatus::Received) {
        r.check = GrabCheck::NotReceived;
        return r;
    }
    const TSAddr& sender = letter.Addresses().Entry(TAddress::kSender);
    std::optional<std::string> address = sender.StoredAddress();
    std::optional<std::string> name = sender.StoredName();
    if (!name) name = address;
    auto person = std::make_unique<TPerson>(name, address, letter.Addresses().Service());
    // The search uses the name as TPerson holds it, not the sender's raw name, so the entry is
    // built first and simply destroyed on a match.
    if (book.FindByName(person->Name())) {
        r.check = GrabCheck::AlreadyExists;
        return r;
    }
    r.person = std::move(person);
    return r;
}

void ShowGrabMessage(IMessageBox& box, GrabCheck check) {
    switch (check) {
        case GrabCheck::Ok:
            return;
        case GrabCheck::NotReceived:
            ShowResourceMessage(box, StringId::GrabOnlyReceived, StringId::ErrorCaption,
                                MB::IconExclamation);
            return;
        case GrabCheck::AlreadyExists:
            ShowResourceMessage(box, StringId::AddressExists, StringId::ErrorCaption,
                                MB::IconExclamation);
            return;
    }
}

}  // namespace tarnel
