// The post office window ("Post Office", kind 0): the names of the mail services, with New, Edit
// and Delete.
//
// New makes a service "New Service" with the default settings and runs the editor; on OK it joins
// the post office. Edit runs the editor on the selected service. Delete asks the frame whether the
// service is in use (an address-book entry, a letter in a box or on the desktop): in use, it shows
// "This Mail Service is still in use!" and keeps the service; otherwise it asks, and on Yes
// removes it. Every change is saved to the post office file at once and announced to the frame
// (added, removed, renamed), which passes it on to the letter windows and the address book.
#pragma once

#include "postoffice/win/listwindow.h"

namespace tarnel {

class TInfoServ;
class TMailServiceDialog;

class TPostOfficeWin final : public TListWindow {
    Q_OBJECT
  public:
    TPostOfficeWin();

    WindowKind Kind() const override { return WindowKind::PostOffice; }
    std::string StreamableName() const override { return "TPostOfficeWin"; }
    void SetupWindow() override;

    void NewEntry() override;
    void EditEntry() override;
    void DeleteEntry() override;

    // Runs the editor on `service`; true on OK (the fields are then in the service). Tests set
    // `prepareDialog` to drive the dialog before it runs.
    bool EditService(TInfoServ& service);
    std::function<void(TMailServiceDialog&)> prepareDialog;

  private:
    void Save();
    TInfoServ* SelectedService() const;
};

}  // namespace tarnel
