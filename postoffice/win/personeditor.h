// The entry editor (PERSONEDITOR, "Mail User:"): name (102, 79 characters), address (103, 127)
// and the mail service (104, a drop-down list of the post office's names in post office order),
// OK, Cancel and Help (998, "Mail User Dialog").
//
// OK refuses, with the simple beep, a name that another entry has (compared exactly, after
// stripping spaces at both ends) or no chosen service; the dialog then stays open. Apply copies
// the accepted fields into the entry (name and address stripped, the service found by name) and
// rebuilds its display text.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace tarnel {

class IHelpSystem;
class IMessageBox;
class TIdxCollTInfoServ;
class TIdxCollTPerson;
class TPerson;

class TPersonEditor : public QDialog {
    Q_OBJECT
  public:
    TPersonEditor(QWidget* parent, TPerson& person, const TIdxCollTPerson* book,
                  const TIdxCollTInfoServ* postOffice, IMessageBox* box, IHelpSystem* help);

    QLineEdit* NameField() const { return name_; }
    QLineEdit* AddressField() const { return address_; }
    QComboBox* ServiceField() const { return service_; }
    void Apply();

  public:
    void accept() override;

  protected:
    void done(int result) override;

  private:
    TPerson& person_;
    const TIdxCollTPerson* book_;
    const TIdxCollTInfoServ* postOffice_;
    IMessageBox* box_;
    IHelpSystem* help_;
    QLineEdit* name_;
    QLineEdit* address_;
    QComboBox* service_;
};

}  // namespace tarnel
