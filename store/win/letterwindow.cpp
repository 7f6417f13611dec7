/*
 * Ties a desktop letter to its MDI window and keeps letter_ and the letter's view pointer in step.
 * SetupWindow binds a restored window to its letter, gives a new one its size, then has the
 * derived class fill the fields. Commands commit the fields before they touch the letter, so what
 * they act on matches what is shown. Destroy undoes the tie and schedules the window's deletion,
 * while an ordinary close only minimises. The releasing_ flag tells the two apart.
 */
#include "store/win/letterwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>

#include "app/win/frameservices.h"
#include "app/win/guiresources.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/settings.h"
#include "platform/stringids.h"
#include "store/desk.h"
#include "store/desktopletterfile.h"
#include "store/letter.h"
#include "store/win/lettereditor.h"
#include "store/win/letterpane.h"
#include "store/win/letterviewer.h"
#include "store/win/rletterviewer.h"

namespace tarnel {
namespace {
constexpr int kMargin = 4;
constexpr int kGap = 6;
constexpr int kDefaultWrap = 75;

QLabel* MakeLabel(QWidget* parent, const char* text, int id) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QStringLiteral("id%1").arg(id));
    return label;
}

// Each value is stored as a 16-bit two's complement word, so a window at x = -5 is written as
// 0xFFFB.
void WriteRect(TPStreamOut& os, const QRect& r) {
    for (int v : {r.x(), r.y(), r.width(), r.height()})
        os.WriteWord(uint16_t(int16_t(v)));
}

}  // namespace

TLetterWindow* TLetterWindow::Create(TLetter& letter) {
    switch (letter.Status()) {
        case LetterStatus::New:
            return new TLetterEditor(&letter);
        case LetterStatus::Received:
            return new TRLetterViewer(&letter);
        default:
            return new TLetterViewer(&letter);
    }
}

TLetterWindow::TLetterWindow(TLetter* letter) : letter_(letter) {
    EnsureGuiResources();
    setWindowTitle(QStringLiteral("New Letter"));
    setWindowIcon(QIcon(QStringLiteral(":/images/LETTER.png")));
    content_ = new QWidget(this);
    content_->installEventFilter(this);
    setWidget(content_);
    firstLabel_ = MakeLabel(content_, "To:", kFirstLabelId);
    serviceLabel_ = MakeLabel(content_, "Via:", kServiceLabelId);
    subjectLabel_ = MakeLabel(content_, "Subj:", kSubjectLabelId);
    ccButton_ = new QPushButton(QStringLiteral("&CC:"), content_);
    ccButton_->setObjectName(QStringLiteral("id%1").arg(kCcButtonId));
    ccButton_->setAutoDefault(false);
    pane_ = new TLetterPane(content_, kDefaultWrap);
    // The button takes the same path as the menu command, so the fields are committed first and
    // the caption is refreshed afterwards.
    connect(ccButton_, &QPushButton::clicked, this, [this] { HandleCommand(Cmd::EditCc); });
    if (letter_) letter_->SetView(this);
}

TLetterWindow::~TLetterWindow() {
    // The letter may have been given another view meanwhile; only this window's own registration
    // is cleared.
    if (letter_ && letter_->View() == this) letter_->SetView(nullptr);
}

const TFrameServices* TLetterWindow::Services() const {
    IFrameMessages* frame = Frame();
    return frame ? &frame->Services() : nullptr;
}

// The first two entries of the address list are not copies: 5 entries give 3, and 2 or fewer give
// 0. The comparison comes before the subtraction, so the result is never negative.
int TLetterWindow::CarbonCopies() const {
    return letter_ && letter_->Addresses().Count() > 2 ? int(letter_->Addresses().Count() - 2) : 0;
}

void TLetterWindow::UpdateCcButton() {
    int n = CarbonCopies();
    ccButton_->setText(n == 0 ? QStringLiteral("&CC:") : QStringLiteral("&CC: (%1)").arg(n));
}

void TLetterWindow::SetupWindow() {
    bool restored = Restored();
    TGrayWindow::SetupWindow();
    const TFrameServices* s = Services();
    // The column must be set before InitialGeometry, which computes the window's width from it.
    if (s && s->settings) pane_->SetWrapColumn(s->settings->WordWrap());
    if (restored && !letter_ && s && s->desktopLetters && storedPosition_ >= 0) {
        TLetter* letter = s->desktopLetters->LetterAtPosition(size_t(storedPosition_));
        // A letter that already has a window is left to it; this window then stays without a
        // letter and closes below.
        if (letter && !letter->View()) {
            letter_ = letter;
            letter_->SetView(this);
        }
    }
    if (!letter_) {
        // Its letter is gone: the window goes without a word.
        hide();
        // Without this flag closeEvent would ignore the close and minimise the window. The close
        // itself waits for the event loop, so that the caller of SetupWindow still has a live
        // window.
        releasing_ = true;
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    if (!restored) InitialGeometry();
    ShowLetter();
    UpdateCcButton();
    LayoutHeader();
    // The letter opens at its top once the window has its final size.
    QTimer::singleShot(0, pane_, [pane = pane_] {
        pane->moveCursor(QTextCursor::Start);
        pane->ensureCursorVisible();
    });
}

// Makes the window wide enough for a full wrapped line. With 8-pixel characters, 75 columns, a
// scroll bar of 16, a window frame of 4, a pane frame of 1 and a document margin of 4 it needs 16
// + 78 * 8 + 8 + 2 + 8 = 658. The frame services can ask for more. The height is 80 percent of the
// area (600 gives 480), but at least 200.
void TLetterWindow::InitialGeometry() {
    const TFrameServices* s = Services();
    QMdiArea* area = mdiArea();
    QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    int wrap = pane_->WrapColumn();
    int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The pane's own frame and document margins come on top of the wrapped text.
    int needed = scroll + (wrap + 3) * fm.horizontalAdvance(QLatin1Char('x')) + 2 * frame +
                 2 * pane_->frameWidth() + 2 * int(pane_->document()->documentMargin());
    int width = std::max(needed, s ? s->letterWindowWidth : 0);
    int height = area ? area->viewport()->height() * 8 / 10 : 400;
    resize(width, std::max(height, 200));
}

// Places the header from the current size of the content. With w = 600 and labelW = 40, mid is
// 305: the first field runs from 44 for 255 pixels and the service field from 345 for 251. In a
// narrow window the fields keep at least 20 pixels and may overlap their neighbours.
void TLetterWindow::LayoutHeader() {
    int w = content_->width(), h = content_->height();
    QWidget* first = Field(0);
    QWidget* service = Field(1);
    QWidget* subject = Field(2);
    // A resize can come before the derived class has made its fields; SetupWindow lays them out
    // later.
    if (!first || !service || !subject) return;
    QFontMetrics fm(firstLabel_->font());
    int labelW = 0;
    // "From:" is measured in every letter window, whatever its first label says, so that the
    // columns line up between them.
    for (const char* t : {"From:", "Subj:", "Via:"})
        labelW = std::max(labelW, fm.horizontalAdvance(QString::fromLatin1(t)));
    labelW += 6;
    int rowH = std::max({first->sizeHint().height(), service->sizeHint().height(),
                         subject->sizeHint().height(), ccButton_->sizeHint().height()});
    // Room for a two-digit count is reserved from the start, so the button need not grow as copies
    // are added.
    int ccW = std::max(
        ccButton_->sizeHint().width(),
        QFontMetrics(ccButton_->font()).horizontalAdvance(QStringLiteral("CC: (99)")) + 20);
    int y1 = kMargin, y2 = kMargin + rowH + kGap / 2;
    int mid = w / 2 + 5;
    int ccX = w - kMargin - ccW;
    firstLabel_->setGeometry(kMargin, y1, labelW, rowH);
    first->setGeometry(kMargin + labelW, y1, std::max(20, mid - kGap - kMargin - labelW), rowH);
    serviceLabel_->setGeometry(mid, y1, labelW, rowH);
    service->setGeometry(mid + labelW, y1, std::max(20, w - kMargin - mid - labelW), rowH);
    subjectLabel_->setGeometry(kMargin, y2, labelW, rowH);
    subject->setGeometry(kMargin + labelW, y2, std::max(20, ccX - kGap - kMargin - labelW), rowH);
    ccButton_->setGeometry(ccX, y2, ccW, rowH);
    int top = y2 + rowH + kMargin;
    pane_->setGeometry(0, top, w, std::max(0, h - top));
}

bool TLetterWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == content_ && e->type() == QEvent::Resize) LayoutHeader();
    return TGrayWindow::eventFilter(watched, e);
}

// Commits first because an editor's Via field may name a service that the letter does not hold
// yet.
bool TLetterWindow::UsesService(const TInfoServ* service) {
    CommitEdits();
    return letter_ && letter_->Addresses().Service() == service;
}

// Returns true for a command it knows even when nothing came of it, such as Create Reply on a
// letter that was not received. False means that the command is unknown here or that the window
// has no letter.
bool TLetterWindow::HandleCommand(int command) {
    if (!letter_) return false;
    switch (command) {
        case Cmd::CreateReply:
            CommitEdits();
            if (letter_->Status() == LetterStatus::Received) Reply(false);
            return true;
        case Cmd::Forward:
            CommitEdits();
            Reply(true);
            return true;
        case Cmd::DeleteLetter:
            CommitEdits();
            DeleteLetter();
            return true;
        case Cmd::EditCc:
            CommitEdits();
            EditCc();
            // The dialog may have changed the number of copies.
            UpdateCcButton();
            return true;
        case Cmd::GrabAddress:
            CommitEdits();
            if (IFrameMessages* frame = Frame()) frame->GrabAddress(*letter_);
            return true;
        case Cmd::Print:
            CommitEdits();
            if (IFrameMessages* frame = Frame()) frame->PrintLetter(*letter_);
            return true;
        case Cmd::ExportLetter:
            CommitEdits();
            if (IFrameMessages* frame = Frame()) frame->ExportLetter(*letter_);
            return true;
        default:
            return false;
    }
}

// Makes the new letter, hands it to the desktop letters and opens a window on it. If either step
// yields nothing, no window opens.
void TLetterWindow::Reply(bool forward) {
    IFrameMessages* frame = Frame();
    const TFrameServices* s = Services();
    if (!frame || !s || !s->desk) return;
    std::unique_ptr<TLetter> made =
        forward ? letter_->MakeForward() : letter_->MakeReply(s->addressBook);
    if (!made) return;
    if (TLetter* letter = s->desk->AddToDesktopLetters(made)) frame->OpenLetter(*letter, false);
}

void TLetterWindow::DeleteLetter() {
    const TFrameServices* s = Services();
    if (!s || !s->desk) return;
    // The question is asked only when the setting is on and there is a message box to ask with;
    // otherwise the letter is deleted at once. Any answer but Yes keeps it and makes this window
    // active again.
    if (s->settings && s->box && s->settings->GetInt(Setting::ConfirmLetterDelete) != 0 &&
        ShowResourceMessage(*s->box, StringId::ConfirmDeleteLetter, StringId::ConfirmCaption,
                            MB::IconQuestion | MB::YesNo) != MsgResult::Yes) {
        if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
        return;
    }
    // Destroy clears letter_ and detaches the frame, so all that is needed afterwards is fetched
    // first. The window object itself lives on until the event loop runs deleteLater.
    TLetter* letter = letter_;
    TDesk* desk = s->desk;
    IFrameMessages* frame = Frame();
    // The window lets go of the letter before the deletion, so that no view points to a deleted
    // letter.
    Destroy();
    // Not deleted (its file could not be written): the letter stays, and so does a window on it.
    if (!desk->DeleteDesktopLetter(*letter) && frame) frame->OpenLetter(*letter, false);
}

bool TLetterWindow::CanClose() {
    CommitEdits();
    return true;
}

// The order matters: the commit needs letter_, the view pointer must be cleared before letter_ is
// dropped, and the frame must be told before DetachFrame cuts the way to it.
void TLetterWindow::Destroy() {
    CommitEdits();
    if (letter_ && letter_->View() == this) letter_->SetView(nullptr);
    letter_ = nullptr;
    releasing_ = true;
    // Out of the MDI area the window no longer reaches the frame: tell it now that it goes.
    if (IFrameMessages* frame = Frame()) frame->ChildDestroyed(this);
    DetachFrame();
    if (QMdiArea* area = mdiArea()) area->removeSubWindow(this);
    hide();
    deleteLater();
}

void TLetterWindow::closeEvent(QCloseEvent* e) {
    if (releasing_) {
        TGrayWindow::closeEvent(e);
        return;
    }
    // The system menu's Close only iconises a letter.
    CommitEdits();
    e->ignore();
    showMinimized();
}

void TLetterWindow::mousePressEvent(QMouseEvent* e) {
    // Kept for mouseReleaseEvent, which tells a drag from a plain click by comparing positions.
    pressPos_ = pos();
    TGrayWindow::mousePressEvent(e);
}

void TLetterWindow::mouseReleaseEvent(QMouseEvent* e) {
    TGrayWindow::mouseReleaseEvent(e);
    if (!isMinimized() || pos() == pressPos_) return;
    IFrameMessages* frame = Frame();
    // While the frame is arranging windows a changed position is not a drop by the user.
    if (frame && !frame->Arranging()) IconMoved();
}

// The drop target is whatever lies under the window's centre, not under the mouse. The drop is
// handed to the frame, which gets this window as the source.
void TLetterWindow::IconMoved() {
    IFrameMessages* frame = Frame();
    if (!frame || !letter_) return;
    QPoint centre = mapToGlobal(rect().center());
    QWidget* target = frame->WindowFromPoint(centre, this);
    if (target && target != this) frame->PostDrop(Kind(), {this, -1, target});
}

void TLetterWindow::WriteFieldRects(TPStreamOut& os) const {
    os.WriteFormatByte();
    // A missing field is written as an empty rectangle, so the record keeps its fixed length.
    for (int i = 0; i < 3; ++i)
        WriteRect(os, Field(i) ? Field(i)->geometry() : QRect());
}

bool TLetterWindow::ReadFieldRects(TPStreamIn& is) {
    if (!ReadFormat(is)) return false;
    // Three rectangles of four words are read and thrown away, since LayoutHeader computes the
    // places anew; skipping them keeps the stream in step for what follows.
    for (int i = 0; i < 12; ++i)
        is.ReadWord();
    return is.Good();
}

void TLetterWindow::Write(TPStreamOut& os) const {
    TGrayWindow::Write(os);
    os.WriteFormatByte();
    const TFrameServices* s = Services();
    // Without a letter or desktop letters the position is -1, stored as 0xFFFF. Read turns it back
    // into -1, and SetupWindow then looks for no letter.
    int position = s && s->desktopLetters && letter_ ? s->desktopLetters->PositionOf(letter_) : -1;
    os.WriteWord(uint16_t(int16_t(position)));
    for (QWidget* w :
         {static_cast<QWidget*>(firstLabel_), static_cast<QWidget*>(serviceLabel_),
          static_cast<QWidget*>(subjectLabel_), static_cast<QWidget*>(pane_), content_})
        WriteRect(os, w->geometry());
    WriteRect(os, ccButton_->geometry());
}

void TLetterWindow::Read(TPStreamIn& is) {
    TGrayWindow::Read(is);
    if (!ReadFormat(is)) return;
    storedPosition_ = int16_t(is.ReadWord());
    // Six rectangles of four words: the five of the loop in Write and the button's.
    for (int i = 0; i < 24; ++i)
        is.ReadWord();
}

}  // namespace tarnel
