// The In Box window: received letters (and delivered ones, unless DiscardLetters is set). New
// letters are not selected. A double click files the letter in the folder named by DefFolder
// when a window of that folder is open; otherwise (and from the menu) the letter goes to the
// desktop.
#pragma once

#include "store/win/letterbox.h"

namespace tarnel {

class TInBox final : public TLetterBox {
    Q_OBJECT
  public:
    static constexpr const char* kFileName = "inbox.dat";
    TInBox();

    WindowKind Kind() const override { return WindowKind::InBox; }
    std::string StreamableName() const override { return "TInBox"; }

  protected:
    void ToDesktop(bool doubleClick) override;
};

}  // namespace tarnel
