// The viewer of a Received letter: a TLetterViewer whose first label reads "From:" and whose
// first field shows the sender. It also offers Create Reply and Grab Address. When the sender's
// address-book entry changes, the letter takes the entry's service.
#pragma once

#include "store/win/letterviewer.h"

namespace tarnel {

class TRLetterViewer final : public TLetterViewer {
    Q_OBJECT
  public:
    explicit TRLetterViewer(TLetter* letter = nullptr);

    std::string StreamableName() const override { return "TRLetterViewer"; }
    TCommandList CommandList() const override;
    void PersonChanged(ChangeHow how, const TPerson* person) override;

  protected:
    std::string FirstText() const override;
};

}  // namespace tarnel
