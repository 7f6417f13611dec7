// TUnattendedMessageBox: the message box the program's desk and frame show their messages through
// ("Corrupt Folder File", a file that cannot be written), which must never hold up a run that
// nobody watches (a polled call, `-fetchAll -exit`) on a box nobody answers.
//
// While the call manager runs unattended, a message is not shown: its caption and text go to the
// call's log and standard error (TMailExchange::ReportUnattended), and the box answers as nobody
// can (DefaultAnswer), as the command line's do. Otherwise, and before the call manager exists,
// the program's own box shows it.
#pragma once

#include "platform/messagebox.h"

namespace tarnel {

class TMailExchange;

class TUnattendedMessageBox final : public IMessageBox {
  public:
    explicit TUnattendedMessageBox(IMessageBox& shown) : shown_(shown) {}
    // The call manager, or null (every message shown).
    void SetExchange(TMailExchange* exchange) { exchange_ = exchange; }

    MsgResult Show(std::string_view text, std::string_view caption, unsigned style) override;
    void Beep(BeepKind kind) override;

  private:
    bool Unattended() const;

    IMessageBox& shown_;
    TMailExchange* exchange_ = nullptr;
};

}  // namespace tarnel
