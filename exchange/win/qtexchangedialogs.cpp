/*
 * Opens the dialogs a mail call needs. Choosing services blocks until answered, while the other
 * two return at once and are tracked by QPointers that clear when the dialogs delete themselves.
 */
#include "exchange/win/qtexchangedialogs.h"

#include "app/win/selectdialog.h"
#include "exchange/mailexchange.h"
#include "exchange/win/commcanceldialog.h"
#include "exchange/win/gotmaildialog.h"
#include "platform/stringids.h"

namespace tarnel {

std::optional<std::vector<std::string>> TQtExchangeDialogs::ChooseServices(
    const std::vector<std::string>& names) {
    // The dialog works on this copy, which also carries the result back.
    std::vector<std::string> chosen = names;
    TSelectDialog dialog(main_, chosen, TSelectDialog::Form::Multiple, StringId::FetchFrom,
                         StringId::FetchAllButton, box_, help_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return chosen;
}

void TQtExchangeDialogs::AskAbort() {
    if (abort_) return;
    // exchange_ is looked up when the answer comes, not when the question is opened.
    abort_ = new TCommCancelDialog(main_, [this](bool yes) {
        if (exchange_) exchange_->AbortAnswer(yes);
    });
    abort_->show();
}

void TQtExchangeDialogs::ShowGotMail(int count) {
    if (gotMail_) gotMail_->close();
    gotMail_ = new TGotMailDialog(main_, count);
    gotMail_->show();
}

}  // namespace tarnel
