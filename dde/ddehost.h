// What the exchange server works on: the program's address book, post office, settings and mail
// desk, and the changes it makes to them.
//
// The server finds entries and services itself and changes their fields in place; adding,
// deleting and announcing go through the host, which keeps the files and the program's views in
// step (TDeskDdeHost is the one without windows; the program's own adds its lists and windows).
#pragma once

#include <memory>
#include <string_view>

namespace tarnel {

class TDesk;
class TIdxCollTInfoServ;
class TIdxCollTPerson;
class TInfoServ;
class TLetter;
class TLetterFile;
class TPerson;
class TProfile;

class IDdeHost {
  public:
    virtual ~IDdeHost() = default;

    virtual TIdxCollTPerson& AddressBook() = 0;
    virtual TIdxCollTInfoServ& PostOffice() = 0;
    // The profile whose "TarnelMail" section holds the settings.
    virtual TProfile& Profile() = 0;
    virtual TDesk& Desk() = 0;

    // Adds the entry, announces it and saves the book. False: the book is full or could not be
    // saved; nothing changed and the entry stays with the caller.
    virtual bool AddPerson(std::unique_ptr<TPerson>& person) = 0;
    // Announces the removal, then removes and destroys the entry and saves the book.
    virtual bool DeletePerson(TPerson& person) = 0;
    // An entry's fields changed: announced, and the book saved.
    virtual bool PersonChanged(TPerson& person) = 0;

    // The same for mail services and the post office file.
    virtual bool AddService(std::unique_ptr<TInfoServ>& service) = 0;
    virtual bool DeleteService(TInfoServ& service) = 0;
    virtual bool ServiceChanged(TInfoServ& service) = 0;
    // Whether an entry or a letter anywhere refers to the service.
    virtual bool ServiceInUse(const TInfoServ& service) = 0;

    // The box of the folder of that name, created (and shown) when there is none; null when it
    // cannot be created.
    virtual TLetterFile* OpenFolder(std::string_view name) = 0;
    // Puts the letter on the desktop (saved) and opens its window. False: it stays with the caller.
    virtual bool PutOnDesktop(std::unique_ptr<TLetter>& letter) = 0;
};

}  // namespace tarnel
