/*
 * Shows a mail bundle as a letter box and passes the user's commands on to it. The window either
 * views a bundle that someone else owns or, when restored from the desktop, builds and owns one in
 * OpenFile from the values Read left behind. The bundle calls back to give letters to the desk and
 * to report changes, and each change refreshes the caption and the command states. Whether a call
 * is running decides which commands work and whether the window may close.
 */
#include "store/win/mailbundlewindow.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QTimer>

#include "app/win/bigedit.h"
#include "app/win/framemessages.h"
#include "app/win/guiresources.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/settings.h"
#include "platform/stringids.h"
#include "platform/strings.h"
#include "postoffice/mailrefs.h"
#include "store/desk.h"
#include "store/letter.h"
#include "store/mailbundle.h"

namespace tarnel {
namespace {

constexpr int kInitialHeight = 200;

TLetterBox::Layout BundleLayout() {
    TLetterBox::Layout l;
    l.preview = false;
    l.selectNew = false;
    l.initialHeight = kInitialHeight;
    l.icon = "LTRBUNDLE";
    return l;
}

// "/data/a.ltr" gives "a.ltr"; a path without a slash is returned whole.
std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The form used for restoring: bundle_ stays null until Read has filled in the service name and
// OpenFile has built the bundle.
TMailBundleWindow::TMailBundleWindow() : TLetterBox(BundleLayout(), TMailBundle::kTitle, "") {
    connect(List(), &QListWidget::itemSelectionChanged, this, &TMailBundleWindow::SendStates);
}

TMailBundleWindow::TMailBundleWindow(TMailBundle& bundle)
    : TLetterBox(BundleLayout(), TMailBundle::kTitle, BaseName(bundle.File().Path())),
      bundle_(&bundle),
      serviceName_(bundle.ServiceName()),
      returnToDesktop_(bundle.ReturnsToDesktop()) {
    connect(List(), &QListWidget::itemSelectionChanged, this, &TMailBundleWindow::SendStates);
}

TMailBundleWindow::~TMailBundleWindow() {
    // The file belongs to the bundle, so the list must let go of it before own_ is destroyed.
    ForgetFile();
    // The file lives exactly as long as the window, unless it still holds letters.
    if (own_) own_->RemoveFile();
}

TMailBundleWindow* TMailBundleWindow::Find(QMdiArea* area, const TMailBundle* bundle) {
    if (!area || !bundle) return nullptr;
    for (QMdiSubWindow* w : area->subWindowList())
        if (auto* b = dynamic_cast<TMailBundleWindow*>(w); b && b->Bundle() == bundle) return b;
    return nullptr;
}

// With a bundle given at construction it only lists what is there. Otherwise it creates the
// bundle, makes this window its owner and reads the file, with the view and the pump in place
// before ReadAll starts.
TLetterFile* TMailBundleWindow::OpenFile(const TFrameServices& s) {
    if (bundle_) {
        ListExisting(bundle_->File());
        return &bundle_->File();
    }
    // Static, so that the empty set used when the services have no refs outlives this call.
    static const TMailRefs kNoRefs;
    bool discard = s.settings && s.settings->GetInt(Setting::DiscardLetters) != 0;
    own_ = std::make_unique<TMailBundle>(TLetterFile::PathIn(s.dataDirectory, FileName()),
                                         serviceName_, returnToDesktop_, discard,
                                         s.refs ? *s.refs : kNoRefs, s.box, SystemClock());
    own_->SetRestored(true);
    own_->SetOwner(this);
    bundle_ = own_.get();
    TLetterFile& file = bundle_->File();
    file.SetView(this);
    file.SetPump(ScanPump());
    file.ReadAll();
    return &file;
}

bool TMailBundleWindow::InCall() const {
    return bundle_ && bundle_->InCall();
}

void TMailBundleWindow::UpdateCaption() {
    TLetterBox::UpdateCaption();
    if (bundle_) setWindowTitle(TextFromBytes(bundle_->Caption()));
}

void TMailBundleWindow::SendStates() {
    IFrameMessages* frame = Frame();
    // Only the active window may set the frame's commands; an inactive one would overwrite the
    // states of the window in use.
    if (!IsActive() || !frame) return;
    bool gray = Selection() < 0;
    frame->CommandState(Cmd::DeleteLetter, gray);
    frame->CommandState(Cmd::ToDesktop, gray);
}

void TMailBundleWindow::Activated(bool active) {
    TLetterBox::Activated(active);
    if (active) SendStates();
}

void TMailBundleWindow::Changed() {
    UpdateCaption();
    SendStates();
}

// For a bundle that is going away: the list drops the file first, then the pointer is cleared, and
// only then is an owned bundle destroyed.
void TMailBundleWindow::DetachBundle() {
    ForgetFile();
    bundle_ = nullptr;
    own_.reset();
    SendStates();
}

bool TMailBundleWindow::HandleCommand(int command) {
    switch (command) {
        case Cmd::DeleteLetter:
            // The two commands exclude each other: deleting works only during a call, moving to
            // the desktop only outside one. Either way the command counts as handled.
            if (InCall()) DeleteSelected();
            SendStates();
            return true;
        case Cmd::ToDesktop:
            ToDesktop(false);
            return true;
        default:
            return false;
    }
}

void TMailBundleWindow::ToDesktop(bool) {
    int sel = Selection();
    if (!bundle_ || sel < 0 || bundle_->InCall()) return;
    bundle_->ToDesktop(size_t(sel));
}

// Returns the index of the new letter, or -1 when there is no bundle or no letter. Only a
// successful add refreshes the window.
int TMailBundleWindow::AddLetter(std::unique_ptr<TLetter>& letter) {
    if (!bundle_ || !letter) return -1;
    int index = bundle_->AddLetter(letter);
    if (index >= 0) Changed();
    return index;
}

bool TMailBundleWindow::RemoveAt(int index) {
    TLetterFile* file = File();
    // The frame gets the letter's handle before the base class removes it, because afterwards the
    // index no longer leads to this letter.
    if (InCall() && file && index >= 0 && size_t(index) < file->Count())
        if (IFrameMessages* frame = Frame())
            frame->LetterLeavingCall(file->HandleAt(size_t(index)));
    return TLetterBox::RemoveAt(index);
}

bool TMailBundleWindow::CanClose() {
    if (InCall()) return false;
    // Letters that could not be given back stay in the bundle's file, which the desktop keeps.
    if (bundle_) bundle_->Close();
    return true;
}

// During a call the window is only minimised. Otherwise the bundle first gives its letters back,
// and the window closes only if none is left or it has no bundle.
void TMailBundleWindow::closeEvent(QCloseEvent* e) {
    if (InCall()) {
        e->ignore();
        showMinimized();
        return;
    }
    if (bundle_) bundle_->Close();
    if (bundle_ && bundle_->Count() > 0) {
        // What the bundle could not give back stays in its file and in this window.
        e->ignore();
        return;
    }
    e->accept();
}

bool TMailBundleWindow::AddToInBox(std::unique_ptr<TLetter>& letter) {
    return Desk() && Desk()->AddToInBox(letter);
}

bool TMailBundleWindow::AddToOutBox(std::unique_ptr<TLetter>& letter) {
    return Desk() && Desk()->AddToOutBox(letter);
}

bool TMailBundleWindow::AddToDesktop(std::unique_ptr<TLetter>& letter) {
    IFrameMessages* frame = Frame();
    // The raw pointer is taken before the letter is handed over, since the unique_ptr may be empty
    // after a successful add.
    TLetter* held = letter.get();
    if (!frame || !Desk() || !Desk()->AddToDesktop(letter)) return false;
    frame->OpenLetter(*held, false);
    return true;
}

bool TMailBundleWindow::TakeBackLastAdd() {
    return Desk() && Desk()->TakeBackLastAdd();
}

void TMailBundleWindow::BundleChanged(TMailBundle& bundle) {
    if (&bundle == bundle_) Changed();
}

void TMailBundleWindow::BundleEmptied(TMailBundle& bundle) {
    if (&bundle != bundle_) return;
    Changed();
    // Not from inside the bundle's own operation.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TMailBundleWindow::Write(TPStreamOut& os) const {
    TLetterBox::Write(os);
    os.WriteFormatByte();
    os.WriteWord(returnToDesktop_ ? 1 : 0);
    // A short string keeps its length in one byte, so a longer name is cut to 255 bytes.
    os.WriteShortString(serviceName_.substr(0, 255));
}

// The values read here are used later by OpenFile, so they must come in before the file is opened.
// A wrong format byte fails the stream, clears the name and warns if the stream has a message box.
void TMailBundleWindow::Read(TPStreamIn& is) {
    TLetterBox::Read(is);
    if (!is.Good()) return;
    if (is.ReadFormatByte() != kFormatByte) {
        is.SetState(StreamState::Fail);
        serviceName_.clear();
        if (is.Box())
            ShowResourceMessage(*is.Box(), StringId::CorruptDesktop, StringId::WarningCaption,
                                MB::IconExclamation);
        return;
    }
    returnToDesktop_ = is.ReadWord() != 0;
    serviceName_ = is.ReadShortString();
}

}  // namespace tarnel
