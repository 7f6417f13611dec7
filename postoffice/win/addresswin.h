// The address book window ("Address Book", kind 1): the display texts of the entries
// ("name [service]"), with New, Edit and Delete.
//
// New runs the entry editor on an empty entry and adds it on OK; Edit runs it on the selected
// entry; Delete asks and removes the entry even when letters refer to it (the frame's
// notification lets the letter-holding windows drop those references first). Every change is
// saved to the address book file at once and announced to the frame.
//
// Grab address and the import add entries through AddPerson. After a mail service changed the
// frame calls RefreshService, which replaces the lines of that service's entries (found by their
// exact old display text) and saves.
#pragma once

#include <functional>
#include <memory>

#include "postoffice/win/listwindow.h"

namespace tarnel {

class TInfoServ;
class TPerson;
class TPersonEditor;

class TAddressWin final : public TListWindow {
    Q_OBJECT
  public:
    TAddressWin();

    WindowKind Kind() const override { return WindowKind::AddressBook; }
    std::string StreamableName() const override { return "TAddressWin"; }
    void SetupWindow() override;

    void NewEntry() override;
    void EditEntry() override;
    void DeleteEntry() override;

    // Runs the entry editor; true on OK (the fields are then in the entry). Tests set
    // `prepareDialog` to drive the dialog before it runs.
    bool EditPerson(TPerson& person);
    std::function<void(TPersonEditor&)> prepareDialog;

    // Lists, adds, announces and saves a new entry. False (the entry dropped, with a beep) when
    // the address book is full.
    bool AddPerson(std::unique_ptr<TPerson> person);
    // The lines of the entries of `service` after the service changed; then saves.
    void RefreshService(const TInfoServ* service);

  private:
    void Save();
    TPerson* SelectedPerson() const;
};

}  // namespace tarnel
