// The tool ribbon along the top of the main frame: a row of picture buttons.
//
// Built from a button table (picture base name, command, whether the button starts disabled, the
// gap after it); x starts at 0 and grows by the gap plus the button's width. A click emits
// Command(id); the frame routes it like the menu command of that id (to the active child first).
// The ribbon takes no focus; focus given to it only beeps.
//
// Desktop record: word button count, then a pointer to each button.
#pragma once

#include <QFrame>
#include <span>
#include <vector>

#include "stream/pstream.h"

namespace tarnel {

class TOwnerDrawButton;

struct TRibbonEntry {
    const char* base;  // null ends a table
    int command;
    bool startsDisabled;
    int gap;
};

class TRibbonWindow : public QFrame, public TPersistent {
    Q_OBJECT
  public:
    static constexpr int kHeight = 42;

    explicit TRibbonWindow(QWidget* parent = nullptr);
    TRibbonWindow(QWidget* parent, std::span<const TRibbonEntry> table);

    TOwnerDrawButton* Button(int command) const;
    const std::vector<TOwnerDrawButton*>& Buttons() const { return buttons_; }
    // Enables or disables the button of `command`, if the ribbon has one.
    void EnableCommand(int command, bool on);

    std::string StreamableName() const override { return "TRibbonWindow"; }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  signals:
    void Command(int command);

  protected:
    void focusInEvent(QFocusEvent* e) override;

  private:
    void Adopt(TOwnerDrawButton* button);

    std::vector<TOwnerDrawButton*> buttons_;
};

}  // namespace tarnel
