// The program's message boxes: IMessageBox on QMessageBox.
//
// The box is modal over the given parent window (or the active window when there is none), with
// the icon and buttons of the style, the first button as the default, and the beep the style
// asks for sounded before it. Texts are stored bytes, shown as UTF-8 or Windows-1252.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/messagebox.h"

namespace tarnel {

class TQtMessageBox final : public IMessageBox {
  public:
    explicit TQtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    MsgResult Show(std::string_view text, std::string_view caption, unsigned style) override;
    void Beep(BeepKind kind) override;

  private:
    QPointer<QWidget> parent_;
};

}  // namespace tarnel
