// TTerminalPane: the terminal pane of a call's window (control 1024).
//
// It shows the line's text as the core's terminal window converts it (printable bytes, "^G" for
// control codes, "." for bytes above 127, CR LF line ends) in the fixed-pitch font, and keeps the
// last kPaneMax characters, like the core's pane. A view that was at the bottom follows new text;
// one scrolled back stays where it is. Typed characters are not put into the pane: each goes to
// the Typed callback as the byte the line should carry (Enter as a carriage return, Backspace as
// 8, control keys as their codes); keys that make no character (arrows, page keys) scroll.
#pragma once

#include <QPlainTextEdit>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tarnel {

class TTerminalPane final : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr int kId = 1024;

    explicit TTerminalPane(QWidget* parent = nullptr);

    void AppendText(std::string_view text);
    void SetTyped(std::function<void(uint8_t)> typed) { typed_ = std::move(typed); }

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    std::function<void(uint8_t)> typed_;
};

}  // namespace tarnel
