// The exchange server's host in the program: the files as TDeskDdeHost keeps them, and the main
// frame's windows in step. An entry or a service added, changed or deleted from outside shows in
// the address book or post office window and is announced to the frame as the window's own
// change would be; a new folder gets its window; a letter put on the desktop opens in its window.
#pragma once

#include "dde/deskddehost.h"

namespace tarnel {

class TMailMDIFrame;

class TFrameDdeHost final : public TDeskDdeHost {
  public:
    // The frame's services must hold the desk, the book, the post office and the vault.
    TFrameDdeHost(TMailMDIFrame& frame, TProfile& profile);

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
    void PersonAnnounced(DdeChange how, TPerson& person) override;
    void ServiceAnnounced(DdeChange how, TInfoServ& service) override;

  private:
    void RefillBookWindow();
    void RefillPostOfficeWindow();

    TMailMDIFrame& frame_;
};

}  // namespace tarnel
