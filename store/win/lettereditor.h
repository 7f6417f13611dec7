// The editor of a New letter: the To field (103, a combo box of the address-book names, 80
// characters typed), the Via field (107, the mail-service names), the subject (104, 127
// characters) and the text pane.
//
// Opening it cleans the letter's text (soft breaks removed, a lone space made empty), fills the
// To field with the linked person's name or else the recipient's address, and stamps the letter
// with the current time. Typing the start of a name in the To field completes it to the first
// matching name (byte order) while the caret is at the end; choosing or completing a person
// switches the Via field to that person's service, and the title becomes "New letter to: %s".
//
// CommitEdits puts the fields into the letter: the subject, the text with a soft break CR CR LF at
// every point where the pane wraps (and CR LF at the end), the service named in the Via field and
// the recipient (linked when the To text names a person of that service by name or address).
//
// Deactivation: when the editor stops being the active window with changes not yet committed
// (and the program is neither starting nor closing), it commits them and saves the desktop
// letters, so a crash loses no typing. Unchanged editors are left alone.
#pragma once

#include <functional>

#include "store/win/letterwindow.h"

class QComboBox;
class QLineEdit;

namespace tarnel {

class TCCEditor;

class TLetterEditor final : public TLetterWindow {
    Q_OBJECT
  public:
    explicit TLetterEditor(TLetter* letter = nullptr);

    std::string StreamableName() const override { return "TLetterEditor"; }
    TCommandList CommandList() const override;
    void SetupWindow() override;

    bool IsEditor() const override { return true; }
    void CommitEdits() override;

    void ServiceChanged(ChangeHow how, const TInfoServ* service) override;
    void PersonChanged(ChangeHow how, const TPerson* person) override;

    QComboBox* ToField() const { return to_; }
    QComboBox* ViaField() const { return via_; }
    QLineEdit* SubjectField() const { return subject_; }
    bool Modified() const { return modified_; }
    // Tests drive CCEDITOR through this before it runs.
    std::function<void(TCCEditor&)> prepareCc;

    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  protected:
    void ShowLetter() override;
    void EditCc() override;
    QWidget* Field(int index) const override;
    void Activated(bool active) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void Build();
    void FillPersons(const TPerson* without = nullptr);
    void FillServices(const TInfoServ* selected, const TInfoServ* without = nullptr);
    void ToEdited(const QString& text);
    void PostCaptionUpdate(bool follow);
    void CaptionUpdate(bool follow);
    const TInfoServ* SelectedService() const;

    QComboBox* to_ = nullptr;
    QComboBox* via_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QString lastTyped_;
    bool modified_ = false;
    bool filling_ = false;
};

}  // namespace tarnel
