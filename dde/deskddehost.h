// The exchange server's host over the mail desk, the address book and the post office, without
// windows: every change is saved at once, and what the program's windows would hear of is done
// here for the files (letters of a deleted entry let go of it; after a service is renamed the
// entries that use it are written again under its new name). The program derives its own host
// from this one and adds its lists and windows through the hooks.
#pragma once

#include <string>

#include "dde/ddehost.h"

namespace tarnel {

class IMessageBox;
class TPasswordVault;

enum class DdeChange { Added = 1, Removed = 2, Changed = 3 };

class TDeskDdeHost : public IDdeHost {
  public:
    // Every reference must outlive the host. `box` (may be null) shows file errors.
    TDeskDdeHost(TDesk& desk, TIdxCollTPerson& book, TIdxCollTInfoServ& postOffice,
                 TPasswordVault& vault, TProfile& profile, std::string addressBookFile,
                 std::string postOfficeFile, IMessageBox* box);

    TIdxCollTPerson& AddressBook() override { return book_; }
    TIdxCollTInfoServ& PostOffice() override { return postOffice_; }
    TProfile& Profile() override { return profile_; }
    TDesk& Desk() override { return desk_; }

    bool AddPerson(std::unique_ptr<TPerson>& person) override;
    bool DeletePerson(TPerson& person) override;
    bool PersonChanged(TPerson& person) override;
    bool AddService(std::unique_ptr<TInfoServ>& service) override;
    bool DeleteService(TInfoServ& service) override;
    bool ServiceChanged(TInfoServ& service) override;
    bool ServiceInUse(const TInfoServ& service) override;
    TLetterFile* OpenFolder(std::string_view name) override;
    bool PutOnDesktop(std::unique_ptr<TLetter>& letter) override;

  protected:
    // After the change is in memory (a removed one still exists); the default brings the stored
    // letters and entries in line.
    virtual void PersonAnnounced(DdeChange how, TPerson& person);
    virtual void ServiceAnnounced(DdeChange how, TInfoServ& service);
    bool SaveBook();
    bool SavePostOffice();

  private:
    TDesk& desk_;
    TIdxCollTPerson& book_;
    TIdxCollTInfoServ& postOffice_;
    TPasswordVault& vault_;
    TProfile& profile_;
    std::string bookFile_, postOfficeFile_;
    IMessageBox* box_;
};

}  // namespace tarnel
