#include "exchange/unattendedmessagebox.h"

#include <string>

#include "exchange/mailexchange.h"

namespace tarnel {

bool TUnattendedMessageBox::Unattended() const {
    return exchange_ && exchange_->Unattended();
}

MsgResult TUnattendedMessageBox::Show(std::string_view text, std::string_view caption,
                                      unsigned style) {
    if (!Unattended()) return shown_.Show(text, caption, style);
    std::string line(caption);
    if (!line.empty()) line += ' ';
    line += text;
    // Texts from the string table end their lines with CR LF: one line in the log.
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    exchange_->ReportUnattended(line);
    return DefaultAnswer(style);
}

void TUnattendedMessageBox::Beep(BeepKind kind) {
    if (!Unattended()) shown_.Beep(kind);
}

}  // namespace tarnel
