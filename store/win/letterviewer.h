// The viewer of a Sent letter: read-only fields for the recipient (103), the mail service (107)
// and the subject (104), and the read-only text pane; the title is the letter's window title.
// The CC button is disabled when the letter has no carbon copy (and Edit CC grayed while the
// viewer is active); otherwise it shows CCVIEWER. A new viewer is centred at the top of the
// desktop.
#pragma once

#include "store/win/letterwindow.h"

class QLineEdit;

namespace tarnel {

class TLetterViewer : public TLetterWindow {
    Q_OBJECT
  public:
    explicit TLetterViewer(TLetter* letter = nullptr);

    std::string StreamableName() const override { return "TLetterViewer"; }
    TCommandList CommandList() const override;
    void SetupWindow() override;
    void ServiceChanged(ChangeHow how, const TInfoServ* service) override;
    void PersonChanged(ChangeHow how, const TPerson* person) override;

    QLineEdit* FirstField() const { return first_; }
    QLineEdit* ServiceField() const { return service_; }
    QLineEdit* SubjectField() const { return subject_; }

    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  protected:
    void ShowLetter() override;
    void EditCc() override;
    QWidget* Field(int index) const override;
    void Activated(bool active) override;
    // The text of the first field: the recipient here, the sender in the received viewer.
    virtual std::string FirstText() const;

  private:
    QLineEdit* first_ = nullptr;
    QLineEdit* service_ = nullptr;
    QLineEdit* subject_ = nullptr;
};

}  // namespace tarnel
