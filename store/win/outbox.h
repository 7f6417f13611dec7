// The Out Box window: letters waiting to be delivered. New letters are selected. After every
// change the frame is told whether the Out Box is empty (Deliver Out Box, 302, grayed when it is).
#pragma once

#include "store/win/letterbox.h"

namespace tarnel {

class TOutBox final : public TLetterBox {
    Q_OBJECT
  public:
    static constexpr const char* kFileName = "outbox.dat";
    TOutBox();

    WindowKind Kind() const override { return WindowKind::OutBox; }
    TCommandList CommandList() const override;
    std::string StreamableName() const override { return "TOutBox"; }
    bool Empty() const { return !File() || File()->Count() == 0; }

  protected:
    void CountChanged() override;
};

}  // namespace tarnel
