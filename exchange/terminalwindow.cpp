/*
 * Turns the bytes of the line into display text, shows it at once and keeps a bounded copy that
 * becomes the log on closing. The view gets the text unmasked; masking is done only on the copy in
 * pane_. last_ carries the line-ending state from one read to the next, and Note resets it.
 */
#include "exchange/terminalwindow.h"

#include <cstring>

#include "exchange/callowner.h"
#include "exchange/modemview.h"
#include "platform/atomicfile.h"

namespace tarnel {

std::string TTerminalWindow::Convert(const uint8_t* bytes, size_t count, uint8_t& last) {
    std::string out;
    out.reserve(count + count / 8);
    for (size_t i = 0; i < count; ++i) {
        uint8_t c = bytes[i];
        // Skipped before last is updated, so CR NUL LF still counts as one line end.
        if (c == 0) continue;
        if (last == '\r' && c != '\n') out += '\n';
        if ((c >= 32 && c <= 127) || c == '\r' || c == '\n') {
            out += static_cast<char>(c);
        } else if (c < 32) {
            out += '^';
            // Code 7 becomes "^G", since 7 + 64 is the letter G.
            out += static_cast<char>(c + 64);
        } else {
            out += '.';
        }
        last = c;
    }
    return out;
}

void TTerminalWindow::SetSecret(std::string_view secret) {
    // The secret is converted like received text because it is searched for in converted text; it
    // starts with a last byte of its own, apart from the line's.
    uint8_t last = 0;
    secret_ = Convert(reinterpret_cast<const uint8_t*>(secret.data()), secret.size(), last);
}

void TTerminalWindow::MaskSecret(size_t from) {
    if (secret_.empty()) return;
    // Steps back to the earliest start of a match that reaches the new text: with a secret of 4
    // characters and from = 10, the search begins at 7.
    from = from >= secret_.size() ? from - (secret_.size() - 1) : 0;
    for (size_t at = pane_.find(secret_, from); at != std::string::npos;
         at = pane_.find(secret_, at + secret_.size()))
        pane_.replace(at, secret_.size(), secret_.size(), '*');
}

void TTerminalWindow::TextReceived(const uint8_t* bytes, size_t count) {
    std::string text = Convert(bytes, count, last_);
    if (text.empty()) return;
    View().AppendText(text);
    const size_t before = pane_.size();
    pane_ += text;
    // Before the cut, so that no part of a secret is left at the front.
    MaskSecret(before);
    if (pane_.size() > kPaneMax) pane_.erase(0, pane_.size() - kPaneMax);
}

void TTerminalWindow::Note(std::string_view line) {
    std::string text;
    if (!pane_.empty() && pane_.back() != '\n') text += "\r\n";
    text += "[";
    text += line;
    text += "]\r\n";
    View().AppendText(text);
    pane_ += text;
    // The note ended the line itself, so a carriage return received before it must not make
    // Convert insert another line feed.
    last_ = '\n';
    if (pane_.size() > kPaneMax) pane_.erase(0, pane_.size() - kPaneMax);
}

void TTerminalWindow::TypeChar(uint8_t c) {
    if (State() == CommState::Online) TransmitChar(c);
}

void TTerminalWindow::OnClosed() {
    // An empty pane leaves the earlier log as it is.
    if (pane_.empty()) return;
    if (int err =
            WriteFileAtomically(Context().DataFile(kLogFile), pane_.data(), pane_.size(), 0600);
        err && Owner())
        Owner()->CallFaultNotify(*this, {CallFaultKind::WriteFailed,
                                         std::string(kLogFile) + " could not be written (" +
                                             std::strerror(err) + "); the earlier one is kept"});
}

}  // namespace tarnel
