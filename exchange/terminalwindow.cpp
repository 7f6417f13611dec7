#include "exchange/terminalwindow.h"

#include "exchange/modemview.h"
#include "platform/atomicfile.h"

namespace tarnel {

std::string TTerminalWindow::Convert(const uint8_t* bytes, size_t count, uint8_t& last) {
    std::string out;
    out.reserve(count + count / 8);
    for (size_t i = 0; i < count; ++i) {
        uint8_t c = bytes[i];
        if (c == 0) continue;
        if (last == '\r' && c != '\n') out += '\n';
        if ((c >= 32 && c <= 127) || c == '\r' || c == '\n') {
            out += static_cast<char>(c);
        } else if (c < 32) {
            out += '^';
            out += static_cast<char>(c + 64);
        } else {
            out += '.';
        }
        last = c;
    }
    return out;
}

void TTerminalWindow::TextReceived(const uint8_t* bytes, size_t count) {
    std::string text = Convert(bytes, count, last_);
    if (text.empty()) return;
    View().AppendText(text);
    pane_ += text;
    if (pane_.size() > kPaneMax) pane_.erase(0, pane_.size() - kPaneMax);
}

void TTerminalWindow::TypeChar(uint8_t c) {
    if (State() == CommState::Online) TransmitChar(c);
}

void TTerminalWindow::OnClosed() {
    if (pane_.empty()) return;
    WriteFileAtomically(Context().DataFile(kLogFile), pane_.data(), pane_.size());
}

}  // namespace tarnel
