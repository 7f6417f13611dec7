// TTerminalWindow: the modem window with its terminal pane.
//
// Received bytes are shown converted: printable bytes (32 to 127), carriage return and line feed
// as they are, a line feed inserted before any byte other than a line feed that follows a
// carriage return, other control codes 1 to 31 as a caret and a letter ("^G" for the bell),
// bytes 128 to 255 as ".", NUL dropped. The last non-NUL byte is remembered across reads, so a
// CR LF split between two reads is shown once. The pane keeps the last kPaneMax bytes.
//
// Characters typed into the pane go to the line only while online. When the window closes, the
// pane's text (when there is any) replaces "modem.log" in the data directory, written atomically
// and readable by the user alone (0600).
//
// A secret (the service's password) never reaches the pane's text: wherever its display form
// appears, as a host echoes it, it is replaced by as many asterisks, also when it arrives split
// over two reads. The screen shows the bytes as they came.
#pragma once

#include <string>

#include "exchange/modemwindow.h"

namespace tarnel {

class TTerminalWindow : public TModemWindow {
  public:
    static constexpr size_t kPaneMax = 16384;
    static constexpr const char* kLogFile = "modem.log";

    using TModemWindow::TModemWindow;

    // A key typed into the pane.
    void TypeChar(uint8_t c);
    const std::string& PaneText() const { return pane_; }
    // The text to keep out of the pane and the log; empty for none.
    void SetSecret(std::string_view secret);

    // A line of the program's own in the pane (and so in the log), on a line of its own.
    void Note(std::string_view line);

    // The display form of `bytes`, given the last non-NUL byte shown before them (updated).
    static std::string Convert(const uint8_t* bytes, size_t count, uint8_t& last);

  protected:
    void TextReceived(const uint8_t* bytes, size_t count) override;
    void OnClosed() override;

  private:
    // Masks the secret in the pane from `from` on (a match may start before it).
    void MaskSecret(size_t from);

    std::string pane_;
    std::string secret_;  // in display form
    uint8_t last_ = 0;
};

}  // namespace tarnel
