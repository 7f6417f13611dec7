// The mail service editor (MAILSERVEDITOR, "Edit Mail Service"): one service's texts and line
// settings.
//
// Seven edits (131 name, 132 mail address, 133 username, 134 password with hidden characters,
// 136 phone, 130 script file, 135 your name) and seven drop-down lists (137 baud, 138 parity,
// 139 data bits, 140 stop bits, 141 port, 142 flow, 143 connect), Browse (150), OK, Cancel and
// Help (998, "Mail Service Dialog"). Beside the port list, "Devic&es..." (151) opens the ports
// dialog, where the user picks the device each of COM1 to COM4 opens; below it "&Kermit..." (152)
// opens the Kermit settings of the service (TKermitDialog). What that dialog's OK takes is kept
// here and saved only by this dialog's OK, together with the service: a Cancel here drops it.
//
// Address filling: for a service named "CompuServe" the username and the mail address follow one
// another when either field loses the focus after a change; for "World Unix" the username fills
// the mail address with "@" and the mail domain (profile key MailDomain in the section
// "TarnelMail", default kDefaultMailDomain), never the reverse.
//
// OK checks the name (no other service may have it, compared after stripping spaces at both
// ends); a taken name beeps and keeps the dialog open. It then writes the service's Kermit
// settings to the profile: a renamed service's own section moves to the new name, and settings
// edited through the Kermit dialog are saved under it (a profile that cannot be written shows
// the file error and keeps the dialog open). Accepted data goes into the service by Apply; the
// caller then saves and announces a rename (Renamed()). The password is shown hidden,
// kept as typed and never written anywhere by this dialog.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "exchange/kermitsettings.h"

class QComboBox;
class QLineEdit;

namespace tarnel {

class IHelpSystem;
class IMessageBox;
class TIdxCollTInfoServ;
class TInfoServ;
class TKermitDialog;
class TPortsDialog;
class TSettings;

inline constexpr const char* kMailDomainKey = "MailDomain";
inline constexpr const char* kDefaultMailDomain = "world.unix.net";

class TMailServiceDialog : public QDialog {
    Q_OBJECT
  public:
    // `postOffice` (the name check) and the others may be null in tests.
    TMailServiceDialog(QWidget* parent, TInfoServ& service, const TIdxCollTInfoServ* postOffice,
                       IMessageBox* box, TSettings* settings, IHelpSystem* help);
    ~TMailServiceDialog() override;

    QLineEdit* Edit(int id) const;
    QComboBox* Combo(int id) const;
    // Copies the accepted fields into the service.
    void Apply();
    // Whether the accepted name differs from the service's stored name.
    bool Renamed() const { return renamed_; }

    // The file choice of Browse: returns the chosen path or an empty string. Defaults to the
    // open-file dialog; tests replace it.
    std::function<QString(const QString& initial)> chooseFile;

    void Browse();
    // Tests drive the ports dialog and the Kermit settings through these before they run.
    std::function<void(TPortsDialog&)> preparePorts;
    std::function<void(TKermitDialog&)> prepareKermit;

  public:
    void accept() override;

  protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void Fill();
    void FillCombos();
    QString MailDomain() const;
    void UsernameLeft();
    void AddressLeft();
    void EditKermit();
    // Whether the service is one the post office holds (its Kermit settings are stored under
    // its name); without a post office (tests) it counts as held.
    bool Stored() const;
    bool SaveKermit(const std::string& name);

    TInfoServ& service_;
    const TIdxCollTInfoServ* postOffice_;
    IMessageBox* box_;
    TSettings* settings_;
    IHelpSystem* help_;
    bool usernameChanged_ = false;
    bool addressChanged_ = false;
    bool renamed_ = false;
    // The Kermit settings as the Kermit dialog left them, until OK saves them.
    std::optional<TKermitSettings> kermit_;
};

}  // namespace tarnel
