// TQtExchangeDialogs: the call manager's dialogs in the program (IExchangeDialogs).
//
// ChooseServices runs the multiple-selection dialog (MULTISELDLG) over the usable services with
// the caption "Fetch Mail From:" and the all button "Fetch &All". AskAbort opens TCommCancelDialog
// and hands its answer to the manager (SetExchange) when a button is pressed; ShowGotMail opens
// TGotMailDialog. Both are modal to the main window and leave the program's code running.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "exchange/exchangedialogs.h"

namespace tarnel {

class IHelpSystem;
class IMessageBox;
class TCommCancelDialog;
class TGotMailDialog;
class TMailExchange;

class TQtExchangeDialogs final : public IExchangeDialogs {
  public:
    TQtExchangeDialogs(QWidget* mainWindow, IMessageBox& box, IHelpSystem* help = nullptr)
        : main_(mainWindow), box_(box), help_(help) {}

    // The manager that hears the abort answer (it takes these dialogs when it is made).
    void SetExchange(TMailExchange* exchange) { exchange_ = exchange; }
    void SetMainWindow(QWidget* mainWindow) { main_ = mainWindow; }

    std::optional<std::vector<std::string>> ChooseServices(
        const std::vector<std::string>& names) override;
    void AskAbort() override;
    void ShowGotMail(int count) override;

    // The dialogs now showing (null when none).
    TCommCancelDialog* AbortDialog() const { return abort_; }
    TGotMailDialog* GotMailDialog() const { return gotMail_; }

  private:
    QPointer<QWidget> main_;
    IMessageBox& box_;
    IHelpSystem* help_;
    TMailExchange* exchange_ = nullptr;
    QPointer<TCommCancelDialog> abort_;
    QPointer<TGotMailDialog> gotMail_;
};

}  // namespace tarnel
