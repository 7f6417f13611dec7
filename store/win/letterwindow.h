// The letter windows: an MDI child that shows one desktop letter, with a header (recipient or
// sender, mail service, subject, the CC button) above the text pane. TLetterEditor edits a New
// letter, TLetterViewer shows a Sent one and TRLetterViewer a Received one; all answer kind 3.
//
// A window points to its letter (owned by the desktop letters) and the letter points back to the
// window (ILetterView). Commands the window handles, after committing an editor's fields: Create
// Reply (201) and Forward (206) open the new letter's editor on the desktop; Delete (202) asks
// (ConfirmLetterDelete) and deletes the letter; Edit CC (207, also the CC button) runs CCEDITOR
// or CCVIEWER; Grab Address (208) goes to the frame. To Outbox, To Folder and Deliver Letter are
// carried out by the frame. Close only minimises the window; moving the minimised window onto a
// folder or the Out Box asks the frame to move the letter there.
//
// Header layout: labels and fields in two rows; the service field starts at the middle of the
// window, the CC button keeps to the right edge, the text pane fills the rest.
//
// Desktop record, after the gray window's: format byte 0x10; word the letter's position among
// the desktop letters (-1 when it has none); five rectangles (the three labels, the text pane and
// the client area) and the CC button's (four words each: x, y, width, height). Editors and viewers
// add a format byte 0x10 and three more rectangles (their fields). The controls themselves are
// rebuilt by the window. A window whose stored position finds no letter (or one that has a window
// already) closes itself when it is set up. A bad format byte fails the stream and shows "Corrupt
// Desktop File" (string 89, caption 51).
#pragma once

#include <QPoint>

#include "app/win/framemessages.h"
#include "app/win/graywindow.h"
#include "store/letterview.h"

class QLabel;
class QPushButton;

namespace tarnel {

class TInfoServ;
class TLetter;
class TLetterPane;
class TPerson;
struct TFrameServices;

class TLetterWindow : public TGrayWindow, public ILetterView {
    Q_OBJECT
  public:
    static constexpr int kFirstLabelId = 101;
    static constexpr int kSubjectLabelId = 102;
    static constexpr int kFirstFieldId = 103;
    static constexpr int kSubjectFieldId = 104;
    static constexpr int kServiceLabelId = 106;
    static constexpr int kServiceFieldId = 107;
    static constexpr int kCcButtonId = 207;

    ~TLetterWindow() override;

    // The window for `letter` by its status: an editor for New, a received viewer for Received,
    // a viewer otherwise. Not yet in the MDI area.
    static TLetterWindow* Create(TLetter& letter);

    TLetter* Letter() const { return letter_; }
    TLetterPane* Pane() const { return pane_; }
    QPushButton* CcButton() const { return ccButton_; }
    QLabel* FirstLabel() const { return firstLabel_; }

    WindowKind Kind() const override { return WindowKind::Letter; }
    bool HandleCommand(int command) override;
    bool CanClose() override;
    void SetupWindow() override;

    // ILetterView
    bool IsEditor() const override { return false; }
    void CommitEdits() override {}
    void Destroy() override;

    // The frame's broadcasts.
    virtual void ServiceChanged(ChangeHow how, const TInfoServ* service) {}
    virtual void PersonChanged(ChangeHow how, const TPerson* person) {}
    // Commits, then tells whether the letter travels by `service`.
    bool UsesService(const TInfoServ* service);

    // The CC button's caption: "&CC:" or "&CC: (n)".
    void UpdateCcButton();
    // The minimised window was moved by the user: offers the letter to the window under its
    // centre.
    void IconMoved();

    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  protected:
    explicit TLetterWindow(TLetter* letter);

    // Fills the fields from the letter.
    virtual void ShowLetter() = 0;
    virtual void EditCc() = 0;
    // The three header fields of the derived window (first, service, subject).
    virtual QWidget* Field(int index) const = 0;
    // The extra record of editors and viewers.
    void WriteFieldRects(TPStreamOut& os) const;
    bool ReadFieldRects(TPStreamIn& is);

    const TFrameServices* Services() const;
    QWidget* Content() const { return content_; }
    int CarbonCopies() const;
    void LayoutHeader();

    void closeEvent(QCloseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void Reply(bool forward);
    void DeleteLetter();
    void InitialGeometry();

    TLetter* letter_ = nullptr;
    int storedPosition_ = -1;
    bool releasing_ = false;
    QPoint pressPos_;
    QWidget* content_ = nullptr;
    QLabel* firstLabel_ = nullptr;
    QLabel* serviceLabel_ = nullptr;
    QLabel* subjectLabel_ = nullptr;
    QPushButton* ccButton_ = nullptr;
    TLetterPane* pane_ = nullptr;
};

}  // namespace tarnel
