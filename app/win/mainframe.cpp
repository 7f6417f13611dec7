/*
 * Runs the main window: it owns the MDI area, the menu and the ribbon, routes commands and answers
 * what the child windows ask. A frame is either built new from the services or read from the
 * desktop file and given its services by Attach; both kinds wait with their children in the
 * client's pending list until SetupWindow puts them in place. A command from the menu or ribbon
 * goes to Command, which offers it to the active child before handling it here. Changes to letters
 * and folders go through the desk, and most are followed by SaveDesktop, which does nothing while
 * a call is running; EndOfCall saves when the run is over. The starting, closing and arranging
 * flags tell the children when a focus loss or a move is not the user's doing.
 */
#include "app/win/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/win/aboutdialog.h"
#include "app/win/bigedit.h"
#include "app/win/commandhints.h"
#include "app/win/graywindow.h"
#include "app/win/guiresources.h"
#include "app/win/helpsystem.h"
#include "app/win/mdiclient.h"
#include "app/win/ownerdrawbutton.h"
#include "app/win/preferencesdialog.h"
#include "app/win/ribbonwindow.h"
#include "app/win/screenfit.h"
#include "app/win/selectdialog.h"
#include "dde/ddesrv.h"
#include "exchange/mailexchange.h"
#include "exchange/win/pollingdialog.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/settings.h"
#include "platform/stringids.h"
#include "platform/strings.h"
#include "platform/tempfile.h"
#include "platform/textcut.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/win/addresswin.h"
#include "postoffice/win/personeditor.h"
#include "postoffice/win/postofficewin.h"
#include "store/desk.h"
#include "store/desktopletterfile.h"
#include "store/folderdirectory.h"
#include "store/letter.h"
#include "store/printfile.h"
#include "store/win/folderbox.h"
#include "store/win/inbox.h"
#include "store/win/letterpane.h"
#include "store/win/letterwindow.h"
#include "store/win/mailbundlewindow.h"
#include "store/win/newfolderdialog.h"
#include "store/win/outbox.h"
#include "store/win/printtext.h"

namespace tarnel {
namespace {
// Counted in bytes of UTF-8, not characters. RenameFolder cuts at a character boundary, so 126
// plain letters followed by a two-byte letter (128 bytes) are cut to 126 bytes, not 127.
constexpr size_t kRenameMax = 127;
// Bits of the state word in the frame's desktop record, written by Write and tested by
// SetupWindow. They are part of the file format, so their values must stay; a frame that is
// neither minimised nor maximised stores 0.
constexpr uint16_t kStateMinimized = 1;
constexpr uint16_t kStateMaximized = 2;
const char kFrameCaption[] = "Tarnel Mail";

// The table is handed over without a count, so the entry with the null picture name has to stay
// last.
const TRibbonEntry kRibbon[] = {
    {"BMP_NEWLETTER", Cmd::NewLetter, false, 0},
    {"BMP_REPLY", Cmd::CreateReply, true, 6},
    {"BMP_TOOUTBOX", Cmd::ToOutBox, true, 0},
    {"BMP_DELETELETTER", Cmd::DeleteLetter, true, 6},
    {"BMP_DELIVLETTER", Cmd::DeliverLetter, true, 0},
    {"BMP_DELIVOUTBOX", Cmd::DeliverOutBox, true, 6},
    {"BMP_FETCHDEFAULT", Cmd::FetchDefault, false, 0},
    {"BMP_FETCHALL", Cmd::FetchAll, false, 6},
    {"BMP_PHONEABORT", Cmd::AbortCall, true, 0},
    {nullptr, 0, false, 0},
};

// Shows the hourglass while a fan-out runs.
struct TWaitCursor {
    // Qt keeps override cursors on a stack, so these objects may nest. The destructor takes the
    // cursor back on each early return too, which ServiceInUse relies on.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The callback receives whether a command is enabled, while SetOne and CommandState take whether
// it is gray. The two senses are opposite, so take care when passing a value from one to the
// other.
TMailMDIFrame::TMailMDIFrame()
    : states_({}, [this](int command, bool enabled) { ShowState(command, enabled); }) {
    BuildWindow();
}

// The delegated constructor has already built the window, menu and client when this body runs. The
// four list windows are only queued here; SetupWindow adds them to the MDI area in this order. The
// members keep plain references to them, while ownership lies with the pending list until then.
TMailMDIFrame::TMailMDIFrame(const TFrameServices& services) : TMailMDIFrame() {
    services_ = services;
    BuildRibbon();
    auto postOffice = std::make_unique<TPostOfficeWin>();
    auto addressBook = std::make_unique<TAddressWin>();
    postOffice_ = postOffice.get();
    addressBook_ = addressBook.get();
    client_->Pending().push_back(std::move(postOffice));
    client_->Pending().push_back(std::move(addressBook));
    auto in = std::make_unique<TInBox>();
    auto out = std::make_unique<TOutBox>();
    inBox_ = in.get();
    outBox_ = out.get();
    client_->Pending().push_back(std::move(in));
    client_->Pending().push_back(std::move(out));
}

// Order matters: the flag makes ChildDestroyed return at once, the disconnect stops activation
// reports from reaching a half-destroyed frame, and DetachFrame clears the children's pointer to
// the frame before Qt deletes them as its child widgets.
TMailMDIFrame::~TMailMDIFrame() {
    closing_ = true;
    // The client reports activations while its windows go.
    client_->disconnect(this);
    for (QMdiSubWindow* w : client_->subWindowList())
        if (auto* g = dynamic_cast<TGrayWindow*>(w)) g->DetachFrame();
}

void TMailMDIFrame::BuildWindow() {
    EnsureGuiResources();
    setObjectName(QStringLiteral("TMailMDIFrame"));
    setWindowTitle(QString::fromUtf8(kFrameCaption));
    setWindowIcon(QIcon(QStringLiteral(":/images/MAILBOX.png")));
    auto* centre = new QWidget(this);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    client_ = new TMailMDIClient(centre);
    layout->addWidget(client_);
    setCentralWidget(centre);
    // Just the case of no active window is handled here. A gray window that becomes active reports
    // itself through ChildActive with its own kind.
    connect(client_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        if (!w) ChildActive(WindowKind::None, nullptr);
    });

    // The menu's initial enabling is the starting point of the command states: the first loop
    // copies the grayed items into states_, the second shows the resulting state of each item
    // again. The command is captured by value because the loop variable is gone when the action
    // fires.
    menu_ = std::make_unique<TMainMenu>(menuBar());
    for (const auto& [command, action] : menu_->Actions()) {
        if (!action->isEnabled()) states_.SetOne(command, true);
        connect(action, &QAction::triggered, this, [this, c = command] { Command(c); });
    }
    for (const auto& [command, action] : menu_->Actions())
        ShowState(command, states_.Enabled(command));
    // The window list is rebuilt each time the menu is about to open, so titles and the check mark
    // need no upkeep in between.
    if (QMenu* window = menu_->WindowMenu())
        connect(window, &QMenu::aboutToShow, this, &TMailMDIFrame::FillWindowMenu);
    // The status line shows what the menu item or ribbon button under the pointer does.
    statusBar()->setObjectName(QStringLiteral("StatusLine"));
    resize(900, 640);
}

// Gives the ribbon buttons the same wording as the command hints, with the menu's shortcut
// appended to the tool tip. A command with the name "Reply" and the shortcut Ctrl+R would show
// "Reply (Ctrl+R)"; one without a shortcut shows the name alone. A button without a hint is left
// as it is.
void TMailMDIFrame::HintRibbon() {
    for (TOwnerDrawButton* b : ribbon_->Buttons()) {
        const TCommandHint* hint = CommandHint(b->Command());
        if (!hint) continue;
        QString tip = QString::fromUtf8(hint->name);
        QAction* a = menu_->Action(b->Command());
        if (a && !a->shortcut().isEmpty())
            tip += QStringLiteral(" (%1)").arg(a->shortcut().toString(QKeySequence::NativeText));
        b->setToolTip(tip);
        b->setStatusTip(QString::fromUtf8(hint->hint));
        b->setAccessibleName(QString::fromUtf8(hint->name));
    }
}

// Does nothing when a ribbon exists already, for instance one read from the desktop file.
// ShowState skips a ribbon that is not there yet, so the states set before this point are applied
// to the new buttons here.
void TMailMDIFrame::BuildRibbon() {
    if (ribbon_) return;
    ribbon_ = new TRibbonWindow(centralWidget(), kRibbon);
    static_cast<QVBoxLayout*>(centralWidget()->layout())->insertWidget(0, ribbon_);
    connect(ribbon_, &TRibbonWindow::Command, this, &TMailMDIFrame::Command);
    for (TOwnerDrawButton* b : ribbon_->Buttons())
        ShowState(b->Command(), states_.Enabled(b->Command()));
    HintRibbon();
}

// Supplies the services to a frame that was read from the desktop file. It has to come before
// SetupWindow, which opens folder and letter windows from them and finds none to open while the
// pointers are null.
void TMailMDIFrame::Attach(const TFrameServices& services) {
    services_ = services;
}

TInBox* TMailMDIFrame::InBox() const {
    return dynamic_cast<TInBox*>(inBox_.data());
}
TOutBox* TMailMDIFrame::OutBox() const {
    return dynamic_cast<TOutBox*>(outBox_.data());
}
TPostOfficeWin* TMailMDIFrame::PostOfficeWindow() const {
    return dynamic_cast<TPostOfficeWin*>(postOffice_.data());
}
TAddressWin* TMailMDIFrame::AddressWindow() const {
    return dynamic_cast<TAddressWin*>(addressBook_.data());
}

// Puts a window into the MDI area, which takes it over as its parent. A restored window gets its
// place from its own SetupWindow, so `minimised` counts just for a new one; a new window that
// opens at normal size is also moved inside the area.
void TMailMDIFrame::AddChild(TGrayWindow* child, bool minimised) {
    // While a window joins the area and takes its place, Qt lays out its title bar a few hundred
    // times (for each move of it and of the icons beside it), each time shaping the title anew to
    // cut it to the bar. A window without a title has nothing to shape: it gets its title back
    // once it is in place, before anything is painted, unless its set-up gave it a new one.
    const QString title = child->windowTitle();
    child->setWindowTitle(QString());
    const bool restored = child->Restored();
    client_->addSubWindow(child);
    child->SetupWindow();
    if (!restored && minimised) {
        child->showMinimized();
    } else if (!restored) {
        child->show();
        client_->KeepInside(child);
    }
    if (child->windowTitle().isEmpty()) child->setWindowTitle(title);
}

// Moves or shrinks the window so that it fits the usable screen with its decorations. The margins
// are the differences between outer and inner rectangle: an outer corner at (92,100) and an inner
// one at (100,130) give 8 on the left and 30 on top. Maximised, minimised and full-screen windows
// are left to the window manager.
void TMailMDIFrame::KeepOnScreen() {
    QScreen* s = screen();
    if (!s || isMaximized() || isMinimized() || isFullScreen()) return;
    QRect outer = frameGeometry(), inner = geometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                   outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // Before the window manager has framed the window its decorations are not known: room for
    // a title bar is kept all the same.
    if (frame.top() <= 0) frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    QRect fitted = FitInside(inner, frame, s->availableGeometry());
    if (fitted != inner) setGeometry(fitted);
}

void TMailMDIFrame::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Once framed, the real decorations count.
    QTimer::singleShot(0, this, [this] { KeepOnScreen(); });
}

// Brings a built or restored frame to life, once its services are attached. Pending children go in
// first, so that the searches for missing list, folder and letter windows find the restored ones
// and open no second window for them. `starting_` stays set until the end, which keeps editors
// from committing when the focus moves between windows.
void TMailMDIFrame::SetupWindow() {
    starting_ = true;
    exitRequest_ = false;
    states_.ClearList();
    if (!ribbon_) BuildRibbon();
    // The stored position is the frame's outer corner, which is what move() sets, and the stored
    // size is the inner one, which is what resize() sets. The normal rectangle is applied before
    // the maximised or minimised state, so the window has a sensible size to return to.
    if (restored_ && storedGeometry_.isValid()) {
        resize(storedGeometry_.size());
        move(storedGeometry_.topLeft());
        KeepOnScreen();
        if (storedState_ & kStateMaximized) setWindowState(Qt::WindowMaximized);
        if (storedState_ & kStateMinimized) setWindowState(Qt::WindowMinimized);
    }
    // Keeps the windows in the order of the pending list, because the stored active index counts
    // positions in that list. Windows opened further down are not part of it.
    std::vector<TGrayWindow*> added;
    for (auto& child : client_->Pending()) {
        // The pointer is released before AddChild since the MDI area becomes the owner; the list
        // then holds empty pointers and is cleared after the loop.
        TGrayWindow* w = child.release();
        AddChild(w, true);
        added.push_back(w);
    }
    client_->Pending().clear();
    EnsureListWindows();
    OpenMissingFolderWindows();
    OpenMissingLetterWindows();
    if (restored_) {
        // Icons go back to their places and to the bottom of the window order, none activated
        // by it.
        for (TGrayWindow* w : added)
            if (w->isMinimized()) {
                w->PlaceIcon();
                w->lower();
            }
        // With three restored windows, an index of 1 activates the second one. A negative index or
        // one past the end leaves no window active, rather than whichever was added last.
        int active = client_->PendingActive();
        if (active >= 0 && size_t(active) < added.size())
            client_->setActiveSubWindow(added[size_t(active)]);
        else
            client_->setActiveSubWindow(nullptr);
        client_->KeepChildrenInside();
    }
    // The second argument means gray, so an empty Out Box grays the command.
    if (TOutBox* out = OutBox()) CommandState(Cmd::DeliverOutBox, out->Empty());
    // Taken afresh from the client, because the additions and activations above may have left
    // these fields on another window.
    activeChild_ = dynamic_cast<TGrayWindow*>(client_->activeSubWindow());
    activeKind_ = activeChild_ ? activeChild_->Kind() : WindowKind::None;
    if (activeChild_) activeChild_->UpdateMenus();
    // Comes last because the letters of a bundle go back to boxes and windows that must be open by
    // now.
    if (restored_) CloseRestoredBundles();
    starting_ = false;
    if (splashDone) splashDone();
}

// Opens a minimised window for each used folder slot that has none, so a folder does not become
// unreachable when the desktop file is missing or older than the folder directory. FolderWindow
// matches by name, which is why two folders may not share one.
void TMailMDIFrame::OpenMissingFolderWindows() {
    if (!services_.folders) return;
    for (int slot = 0; slot < TFolderDirectory::kSlots; ++slot) {
        if (!services_.folders->IsUsed(slot)) continue;
        std::string name = services_.folders->NameAt(slot);
        if (FolderWindow(name)) continue;
        AddChild(new TFolderBox(name, TFolderDirectory::FileNameOf(slot)), true);
    }
}

void TMailMDIFrame::CloseRestoredBundles() {
    // The call that made them is over: their letters go back where the bundle sends them, and a
    // bundle that gave everything back closes (its file goes with it).
    bool changed = false;
    // subWindowList returns a copy, so windows can be removed from the client while the loop runs.
    // A bundle that refuses to close stays open with the letters it could not give back.
    for (QMdiSubWindow* w : client_->subWindowList()) {
        auto* bundle = dynamic_cast<TMailBundleWindow*>(w);
        if (!bundle || !bundle->Restored()) continue;
        changed = true;
        if (bundle->close()) client_->removeSubWindow(bundle);
    }
    if (changed) SaveDesktop();
}

TMailBundleWindow* TMailMDIFrame::OpenBundleWindow(TMailBundle& bundle) {
    auto* window = new TMailBundleWindow(bundle);
    AddChild(window, true);
    return window;
}

// Finds the post office and address book windows among the children and makes those that are
// lacking. The post office window has no reference of its own in the frame's record, so for a
// restored frame this search is what sets postOffice_.
void TMailMDIFrame::EnsureListWindows() {
    // A desktop written before these windows existed comes back without them.
    for (QMdiSubWindow* w : client_->subWindowList()) {
        if (auto* p = dynamic_cast<TPostOfficeWin*>(w)) postOffice_ = p;
        if (auto* a = dynamic_cast<TAddressWin*>(w)) addressBook_ = a;
    }
    if (!postOffice_) {
        auto* w = new TPostOfficeWin;
        postOffice_ = w;
        AddChild(w, true);
    }
    if (!addressBook_) {
        auto* w = new TAddressWin;
        addressBook_ = w;
        AddChild(w, true);
    }
}

void TMailMDIFrame::OpenMissingLetterWindows() {
    if (!services_.desktopLetters) return;
    IClock& clock = services_.clock ? *services_.clock : SystemClock();
    const TCollTLetter& letters = services_.desktopLetters->Letters();
    for (size_t i = 0; i < letters.Count(); ++i) {
        TLetter* letter = services_.desktopLetters->LetterAtPosition(i);
        // A letter that has a window already is skipped with its status untouched. For the others
        // the two tests below run one after the other and not as alternatives: a Pending letter
        // becomes Failed and then, in the same pass, New.
        if (!letter || letter->View()) continue;
        // Letters that a broken call left Pending or Failed are New again on the desktop.
        if (letter->Status() == LetterStatus::Pending)
            letter->ChangeStatus(LetterStatus::Failed, clock);
        if (letter->Status() == LetterStatus::Failed)
            letter->ChangeStatus(LetterStatus::New, clock);
        OpenLetter(*letter, true);
    }
}

// The view test makes repeated calls harmless. It also means that whoever closes a letter's window
// to reopen it must have the view gone first, as ToOutBox and LetterToFolder do with Destroy.
void TMailMDIFrame::OpenLetter(TLetter& letter, bool iconic) {
    if (letter.View()) return;
    TLetterWindow* w = TLetterWindow::Create(letter);
    AddChild(w, iconic);
    if (!iconic) client_->setActiveSubWindow(w);
}

// Windows that hold no letter are left out, so callers may use Letter() on the result without a
// test. The list is a snapshot and must not be kept past the closing of a window.
std::vector<TLetterWindow*> TMailMDIFrame::LetterWindows() const {
    std::vector<TLetterWindow*> out;
    for (QMdiSubWindow* w : client_->subWindowList())
        if (auto* l = dynamic_cast<TLetterWindow*>(w); l && l->Letter()) out.push_back(l);
    return out;
}

// Boxes without an open file are left out, so callers such as ServiceInUse may use File() without
// a test.
std::vector<TLetterBox*> TMailMDIFrame::Boxes() const {
    std::vector<TLetterBox*> out;
    for (QMdiSubWindow* w : client_->subWindowList())
        if (auto* b = dynamic_cast<TLetterBox*>(w); b && b->File()) out.push_back(b);
    return out;
}

TFolderBox* TMailMDIFrame::FolderWindow(const std::string& name) const {
    return TFolderBox::Find(client_, name);
}

// Command states.

void TMailMDIFrame::ShowState(int command, bool enabled) {
    // Two conditions are joined: the command state and the set of unavailable commands. An enabled
    // command that is unavailable shows gray here, yet stays enabled in states_, so SetAvailable
    // can bring it back without asking the active child again.
    bool shown = enabled && !unavailable_.count(command);
    if (QAction* a = menu_ ? menu_->Action(command) : nullptr) a->setEnabled(shown);
    if (ribbon_) ribbon_->EnableCommand(command, shown);
}

bool TMailMDIFrame::CommandShown(int command) const {
    // For a command on the menu the action itself is the answer, since ShowState has already
    // worked both conditions into it. A command without a menu item has them worked out here.
    QAction* a = menu_->Action(command);
    return a ? a->isEnabled() : states_.Enabled(command) && !unavailable_.count(command);
}

void TMailMDIFrame::SetAvailable(int command, bool available) {
    if (available)
        unavailable_.erase(command);
    else
        unavailable_.insert(command);
    ShowState(command, states_.Enabled(command));
}

void TMailMDIFrame::ChildActive(WindowKind kind, TGrayWindow* child) {
    activeChild_ = child;
    activeKind_ = kind;
}

void TMailMDIFrame::CommandStates(TGrayWindow*, const TCommandList& list) {
    states_.ApplyList(list);
}

void TMailMDIFrame::CommandState(int command, bool gray) {
    states_.SetOne(command, gray);
}

void TMailMDIFrame::ChildDestroyed(TGrayWindow* child) {
    if (closing_) return;
    // Drops the reference so that no later command is routed to a window that is going away.
    if (child == activeChild_) {
        activeChild_ = nullptr;
        activeKind_ = WindowKind::None;
    }
}

// Commands.

void TMailMDIFrame::Command(int command) {
    // The test applies to all callers, not just to the menu, where Qt blocks a gray item by
    // itself. The active child is asked first and a true answer ends the matter, so a case below
    // runs when the child declined or there is none.
    if (!CommandShown(command)) return;
    if (activeChild_ && activeChild_->HandleCommand(command)) return;
    switch (command) {
        case Cmd::Exit:
            close();
            break;
        case Cmd::HelpContents:
            if (services_.help) services_.help->Contents();
            break;
        case Cmd::HelpOnHelp:
            if (services_.help) services_.help->HelpOnHelp();
            break;
        case Cmd::HelpDesktop:
            if (services_.help) services_.help->Key(kHelpKeyDesktop);
            break;
        case Cmd::HelpGettingStarted:
            if (services_.help) services_.help->Key(kHelpKeyGettingStarted);
            break;
        case Cmd::HelpOnContext:
            HelpOnContext();
            break;
        case Cmd::About: {
            TAboutDialog about(this);
            about.exec();
            break;
        }
        case Cmd::Cascade:
            client_->Cascade();
            break;
        case Cmd::Tile:
            client_->Tile();
            break;
        case Cmd::ArrangeIcons:
            // Set for the time of the call alone: the moves it causes reach the letter icons as
            // ordinary move events, which they would otherwise take for drops.
            arranging_ = true;
            client_->ArrangeIcons();
            arranging_ = false;
            break;
        case Cmd::NewFolder:
            NewFolder();
            break;
        case Cmd::DeleteFolder:
            DeleteFolder();
            break;
        case Cmd::RenameFolder:
            RenameFolder();
            break;
        case Cmd::ToFolder:
            ToFolder();
            break;
        case Cmd::NewLetter:
            NewLetter();
            break;
        case Cmd::PrinterSetup:
            PrinterSetup(Printer(), this, runPrintDialog);
            break;
        case Cmd::Preferences:
            Preferences();
            break;
        case Cmd::ImportLetter:
            ImportLetter();
            break;
        case Cmd::ImportAddressBook:
            ImportAddressBook();
            break;
        case Cmd::ExportAddressBook:
            ExportAddressBook();
            break;
        case Cmd::Backup:
            Backup();
            break;
        case Cmd::Restore:
            Restore();
            break;
        case Cmd::DeliverLetter:
        case Cmd::DeliverOutBox:
        case Cmd::Fetch:
        case Cmd::FetchDefault:
        case Cmd::AbortCall:
        case Cmd::FetchAll:
            MailCommand(command);
            break;
        case Cmd::Poll:
            PollingOptions();
            break;
        case Cmd::ToOutBox:
            // Commands can be shown while another kind of window is active, so the kind is tested
            // here; ToOutBox itself copes with a null window.
            if (activeKind_ == WindowKind::Letter)
                ToOutBox(dynamic_cast<TLetterWindow*>(activeChild_.data()));
            break;
        case Cmd::EditUndo:
        case Cmd::EditCut:
        case Cmd::EditCopy:
        case Cmd::EditPaste:
        case Cmd::EditDelete:
            EditCommand(command);
            break;
        default:
            break;
    }
}

// The dialog gets copies of the service and folder names, so it holds no pointers into the post
// office. Without settings there is nothing to edit and the command does nothing.
void TMailMDIFrame::Preferences() {
    if (!services_.settings) return;
    std::vector<std::string> services;
    if (services_.postOffice)
        for (size_t i = 0; i < services_.postOffice->Count(); ++i)
            services.push_back(services_.postOffice->At(i)->Name());
    std::vector<std::string> folders;
    if (services_.folders) folders = services_.folders->Names();
    TPreferencesDialog dialog(this, *services_.settings, std::move(services), std::move(folders),
                              services_.box, services_.help);
    if (preparePreferences) preparePreferences(dialog);
    if (dialog.exec() != QDialog::Accepted) return;
    // The word-wrap column is the one setting held in memory: open letter windows take it now.
    int column = services_.settings->WordWrap();
    for (TLetterWindow* w : LetterWindows())
        w->Pane()->SetWrapColumn(column);
}

void TMailMDIFrame::HelpOnContext() {
    if (!services_.help) return;
    WindowKind kind = activeChild_ ? activeKind_ : WindowKind::None;
    auto* letter = dynamic_cast<TLetterWindow*>(activeChild_.data());
    bool isNew = letter && letter->Letter() && letter->Letter()->Status() == LetterStatus::New;
    services_.help->Key(HelpKeyForKind(kind, isNew));
}

// The edit commands act on the widget with the keyboard focus, wherever it is, and do nothing when
// that is neither a line edit nor a plain text edit.
void TMailMDIFrame::EditCommand(int command) {
    QWidget* w = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        switch (command) {
            case Cmd::EditUndo:
                line->undo();
                break;
            case Cmd::EditCut:
                line->cut();
                break;
            case Cmd::EditCopy:
                line->copy();
                break;
            case Cmd::EditPaste:
                line->paste();
                break;
            default:
                line->del();
                break;
        }
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
        switch (command) {
            case Cmd::EditUndo:
                text->undo();
                break;
            case Cmd::EditCut:
                text->cut();
                break;
            case Cmd::EditCopy:
                text->copy();
                break;
            case Cmd::EditPaste:
                text->paste();
                break;
            default:
                // A text cursor changes the document even when the widget is read-only, so the
                // test has to be made here.
                if (!text->isReadOnly()) text->textCursor().removeSelectedText();
                break;
        }
    }
}

// Entries from the last opening are told from the menu's fixed items by the "windowList" property,
// which must be set on whatever this method adds, the separator included. Creation order keeps a
// window's number the same while the user switches between windows.
void TMailMDIFrame::FillWindowMenu() {
    QMenu* menu = menu_->WindowMenu();
    for (QAction* a : menu->actions())
        if (a->property("windowList").toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    const QList<QMdiSubWindow*> windows = client_->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return;
    QAction* sep = menu->addSeparator();
    sep->setProperty("windowList", true);
    int n = 1;
    for (QMdiSubWindow* w : windows) {
        QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(w->windowTitle()));
        a->setProperty("windowList", true);
        a->setCheckable(true);
        a->setChecked(w == client_->activeSubWindow());
        // The window may be destroyed between the opening of the menu and the click, hence the
        // guarded pointer. A minimised window is restored before it is activated.
        connect(a, &QAction::triggered, this, [this, p = QPointer<QMdiSubWindow>(w)] {
            if (!p) return;
            if (p->isMinimized()) p->showNormal();
            client_->setActiveSubWindow(p);
        });
    }
}

// Folders.

TFolderBox* TMailMDIFrame::CreateFolder(const std::string& name) {
    // The desk makes the folder first and answers with its slot; a negative slot means that it
    // failed, and no window is opened. The slot fixes the file name, while the name given by the
    // user is just the title.
    if (!services_.desk) return nullptr;
    int slot = services_.desk->CreateFolder(name);
    if (slot < 0) return nullptr;
    auto* folder = new TFolderBox(name, TFolderDirectory::FileNameOf(slot));
    AddChild(folder, false);
    client_->setActiveSubWindow(folder);
    return folder;
}

void TMailMDIFrame::NewFolder() {
    if (!services_.folders || !services_.box) return;
    // Asked before the dialog opens, so the user does not type a name that no slot could take.
    if (services_.folders->FirstFree() < 0) {
        ShowResourceMessage(*services_.box, StringId::NoMoreFolders, StringId::CreateErrorCaption,
                            MB::OkCancel);
        return;
    }
    TNewFolderDialog dialog(this, *services_.folders, *services_.box);
    if (dialog.exec() == QDialog::Accepted) CreateFolder(dialog.Name());
}

void TMailMDIFrame::DeleteFolder() {
    auto* folder = dynamic_cast<TFolderBox*>(activeChild_.data());
    if (!folder || !services_.folders || !services_.box) return;
    if (ShowResourceMessage(*services_.box, StringId::ConfirmDeleteFolder, StringId::ConfirmCaption,
                            MB::IconQuestion | MB::YesNo) != MsgResult::Yes)
        return;
    // The folder's window goes with the folder (the desk tells it to let go of the file first).
    if (!services_.desk || !services_.desk->DeleteFolder(folder->Title())) return;
    // The references are cleared and the command list emptied before the window goes, since it was
    // the active child. removeSubWindow does not delete the window, so that is done here, later
    // from the event loop, after DetachFrame has cut its way back to the frame.
    activeChild_ = nullptr;
    activeKind_ = WindowKind::None;
    client_->removeSubWindow(folder);
    folder->DetachFrame();
    folder->deleteLater();
    states_.ApplyList({});
    SaveDesktop();
}

void TMailMDIFrame::RenameFolder() {
    auto* folder = dynamic_cast<TFolderBox*>(activeChild_.data());
    if (!folder || !services_.folders || !services_.box) return;
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("id32514"));
    dialog.setWindowTitle(
        QString::fromStdString(std::string(LoadString(StringId::ConfirmCaption))));
    dialog.setLabelText(
        QString::fromStdString(std::string(LoadString(StringId::RenameFolderPrompt))));
    dialog.setTextValue(TextFromBytes(folder->Title()));
    if (dialog.exec() != QDialog::Accepted) return;
    // Cutting comes before the tests, so the name that is compared and checked for being free is
    // exactly the one that would be stored. An empty or unchanged name ends the command without a
    // message.
    std::string name(CutAtCharBoundary(dialog.textValue().toStdString(), kRenameMax));
    if (name.empty() || name == folder->Title()) return;
    if (!services_.folders->IsNameFree(name)) {
        // Two folders of one name could not be told apart by their windows.
        ShowResourceMessage(*services_.box, StringId::FolderExists, StringId::CreateErrorCaption,
                            MB::IconExclamation);
        return;
    }
    // The folder's window takes the new name from the desk.
    if (!services_.desk || !services_.desk->RenameFolder(folder->Title(), name)) return;
    SaveDesktop();
}

void TMailMDIFrame::ToFolder() {
    auto* letterWindow = dynamic_cast<TLetterWindow*>(activeChild_.data());
    auto* source = dynamic_cast<TLetterBox*>(activeChild_.data());
    if ((!source && !letterWindow) || !services_.folders || !services_.box) return;
    // The cast to TLetterBox lets other boxes through as well; this test restricts the command to
    // the In Box, folders and letter windows.
    if (activeKind_ != WindowKind::InBox && activeKind_ != WindowKind::Folder &&
        activeKind_ != WindowKind::Letter)
        return;
    std::vector<std::string> names = services_.folders->Names();
    TSelectDialog dialog(this, names, TSelectDialog::Form::Single, StringId::LetterToFolder, 0,
                         *services_.box, services_.help);
    if (prepareSelect) prepareSelect(dialog);
    // After the dialog, `names` must hold the one folder chosen; any other count is treated as no
    // choice.
    if (dialog.exec() != QDialog::Accepted || names.size() != 1) return;
    TFolderBox* target = FolderWindow(names[0]);
    if (letterWindow) {
        if (target && LetterToFolder(letterWindow, target)) SaveDesktop();
        return;
    }
    // The selection is read after the dialog has closed. Moving a letter to the folder it is
    // already in is ruled out along with an empty selection.
    int sel = source->Selection();
    if (!target || target == source || sel < 0) return;
    if (source->MoveTo(sel, *target)) SaveDesktop();
}

// Drag and drop.

QWidget* TMailMDIFrame::WindowFromPoint(QPoint global, QWidget* sender) {
    // Points outside the frame give null, and points on the frame but off the MDI viewport, such
    // as the ribbon, give the frame. The child rectangles are relative to the viewport, so the
    // point is converted before they are compared.
    if (!rect().contains(mapFromGlobal(global))) return nullptr;
    QWidget* viewport = client_->viewport();
    QPoint p = viewport->mapFromGlobal(global);
    if (!viewport->rect().contains(p)) return this;
    // Stacking order runs from the bottom window to the top one, so it is walked backwards: where
    // two windows overlap, the upper one is found first.
    const QList<QMdiSubWindow*> windows = client_->subWindowList(QMdiArea::StackingOrder);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (*it != sender && (*it)->isVisible() && (*it)->geometry().contains(p)) return *it;
    return this;
}

void TMailMDIFrame::PostDrop(WindowKind sourceKind, const TDropRecord& record) {
    QTimer::singleShot(0, this, [this, sourceKind, record] { Drop(sourceKind, record); });
}

void TMailMDIFrame::Drop(WindowKind sourceKind, const TDropRecord& record) {
    // The drop runs from the event loop after the drag has ended, and either window may have been
    // destroyed by then; the record's guarded pointers show it.
    if (!record.source || !record.target) return;
    WindowKind targetKind = QueryKind(record.target);
    if (sourceKind == WindowKind::Letter) {
        auto* window = dynamic_cast<TLetterWindow*>(record.source.data());
        if (!window || !window->Letter()) return;
        // The status decides where a letter icon may go: Received and Sent letters into a folder,
        // New ones into the Out Box. Any other pairing, such as a New letter dropped on a folder,
        // does nothing.
        LetterStatus status = window->Letter()->Status();
        if (targetKind == WindowKind::Folder &&
            (status == LetterStatus::Received || status == LetterStatus::Sent)) {
            if (LetterToFolder(window, static_cast<TFolderBox*>(record.target.data())))
                SaveDesktop();
        } else if (targetKind == WindowKind::OutBox && status == LetterStatus::New) {
            // The dragged window need not be the active one, so it is made the frame's current
            // child before the command runs on it.
            activeChild_ = window;
            activeKind_ = WindowKind::Letter;
            ToOutBox(window);
        }
        return;
    }
    auto* source = dynamic_cast<TLetterBox*>(record.source.data());
    if (!source) return;
    // A letter a call is delivering stays in its bundle until the call is done with it.
    if (auto* bundle = dynamic_cast<TMailBundleWindow*>(source); bundle && bundle->InCall()) return;
    if (targetKind == WindowKind::Folder) {
        // The cast rests on the kind: Folder must be answered by TFolderBox windows alone.
        auto* folder = static_cast<TFolderBox*>(record.target.data());
        if (source->MoveTo(record.index, *folder)) SaveDesktop();
    } else if (targetKind == WindowKind::Desktop) {
        // Queued once more, so the box may be gone when this runs; the guarded pointer covers
        // that.
        QPointer<TLetterBox> src = source;
        QTimer::singleShot(0, this, [src] {
            if (src) src->HandleCommand(Cmd::ToDesktop);
        });
    }
}

// Letters.

void TMailMDIFrame::NewLetter() {
    if (!services_.desk) return;
    auto letter = std::make_unique<TLetter>();
    if (services_.postOffice) {
        // The service is filled in when there is exactly one usable choice. With none or with two,
        // the address is left without a service for the user to pick.
        const TInfoServ* usable = nullptr;
        int count = 0;
        for (const auto& s : *services_.postOffice)
            if (s->IsUsable(services_.dataDirectory)) {
                usable = s.get();
                ++count;
            }
        if (count == 1) letter->Addresses().SetService(usable);
    }
    // A null answer means that the desk did not take the letter, and no window is opened for it.
    if (TLetter* added = services_.desk->AddToDesktopLetters(letter)) OpenLetter(*added, false);
}

void TMailMDIFrame::ToOutBox(TLetterWindow* window) {
    if (!window || !window->Letter() || !services_.desk) return;
    // Edits still in the window's fields are written to the letter first, so the checks below see
    // the service the user just chose.
    window->CommitEdits();
    TLetter* letter = window->Letter();
    const TInfoServ* service = letter->Addresses().Service();
    TOutBox* out = OutBox();
    if (letter->Status() != LetterStatus::New || !service ||
        !service->IsUsable(services_.dataDirectory) || !out) {
        if (services_.box)
            ShowResourceMessage(*services_.box, StringId::NoValidAddress, StringId::ErrorCaption,
                                MB::IconExclamation);
        return;
    }
    // From here on `window` must not be used; the letter stays valid because the desk holds it.
    // The window has to go before the move, and OpenLetter can bring one back if the move fails,
    // as the letter then has no view.
    window->Destroy();
    letter->Stamp(services_.clock ? *services_.clock : SystemClock());
    // Not stored in the Out Box: the letter stays on the desktop, and its window comes back.
    if (!services_.desk->DesktopToOutBox(*letter)) OpenLetter(*letter, false);
    SaveDesktop();
}

// Calls.

void TMailMDIFrame::MailCommand(int command) {
    if (!exchange_) return;
    if (command == Cmd::DeliverLetter) {
        if (activeKind_ == WindowKind::Letter)
            DeliverLetter(dynamic_cast<TLetterWindow*>(activeChild_.data()));
        return;
    }
    exchange_->Command(command);
}

void TMailMDIFrame::PollingOptions() {
    if (!exchange_ || !services_.settings) return;
    const IClock& clock = services_.clock ? *services_.clock : SystemClock();
    TPollingDialog(this, *services_.settings, exchange_->Schedule(), clock.Now(), services_.box,
                   services_.help)
        .exec();
}

void TMailMDIFrame::DeliverLetter(TLetterWindow* window) {
    if (!window || !window->Letter() || !services_.desk) return;
    // Committed before the copy is made, or the call would send the text without the last edits.
    window->CommitEdits();
    TLetter* letter = window->Letter();
    // The bundle stores a copy first; the desktop lets go of the letter only once the call has
    // it, so that it is always in one of the two (at worst both).
    auto copy = std::make_unique<TLetter>(*letter);
    // MailCommand has tested exchange_ before calling this. On refusal nothing has changed yet:
    // the letter and its window are still on the desktop and the copy is dropped.
    if (!exchange_->DeliverLetter(copy)) return;
    window->Destroy();
    services_.desk->DeleteDesktopLetter(*letter);
    SaveDesktop();
}

void TMailMDIFrame::SetBusy(bool busy) {
    states_.SetBusy(busy);
    // Queued, so that the code that ended the call has returned before the desktop is saved and
    // the frame perhaps closed.
    if (!busy) QTimer::singleShot(0, this, [this] { EndOfCall(); });
}

void TMailMDIFrame::EndOfCall() {
    // A new run may have started meanwhile (a poll, a command): its own end does this.
    if (Busy() || (exchange_ && exchange_->Busy())) return;
    // Brings the frame back in step after a call: active child, its commands and the Out Box
    // command are worked out anew, and the desktop is saved, which SaveDesktop refused to do while
    // the call was running. Callbacks come after the save, so they find the files up to date.
    activeChild_ = dynamic_cast<TGrayWindow*>(client_->activeSubWindow());
    activeKind_ = activeChild_ ? activeChild_->Kind() : WindowKind::None;
    if (activeChild_) activeChild_->UpdateMenus();
    if (TOutBox* out = OutBox()) CommandState(Cmd::DeliverOutBox, out->Empty());
    SaveDesktop();
    if (runEnded) runEnded();
    // Closing is queued so that this method and the runEnded callback finish on a live frame. It
    // goes through closeEvent like a close by the user and can still be refused there.
    if (exitRequest_) QTimer::singleShot(0, this, [this] { close(); });
}

void TMailMDIFrame::LetterLeavingCall(const TLetterHandle& handle) {
    if (exchange_) exchange_->LetterGone(&handle);
}

// Returns true when the letter is in the folder. Its window is destroyed either way, so callers
// must not touch `window` afterwards; on failure the letter gets a new window and stays on the
// desktop. Saving the desktop is left to the caller.
bool TMailMDIFrame::LetterToFolder(TLetterWindow* window, TFolderBox* folder) {
    if (!window || !window->Letter() || !folder || !folder->File() || !services_.desk) return false;
    TLetter* letter = window->Letter();
    window->Destroy();
    if (services_.desk->DesktopToFolder(*letter, *folder->File())) return true;
    OpenLetter(*letter, false);
    return false;
}

// The post office and the address book.

bool TMailMDIFrame::ServiceInUse(const TInfoServ* service) {
    // Searches the address book and the letters in memory before the box files, and stops at the
    // first use found, so the search through the boxes is reached just when nothing else uses the
    // service.
    TWaitCursor wait;
    if (services_.addressBook && services_.addressBook->UsesService(service)) return true;
    for (TLetterWindow* w : LetterWindows())
        if (w->UsesService(service)) return true;
    // Letters on the desktop without a window hold the service too.
    if (services_.desktopLetters)
        for (size_t i = 0; i < services_.desktopLetters->Count(); ++i)
            if (TLetter* l = services_.desktopLetters->LetterAtPosition(i);
                l && l->Addresses().Service() == service)
                return true;
    for (TLetterBox* box : Boxes()) {
        bool used = false;
        box->File()->ForEach([&](size_t, TLetter& letter) {
            // The flag is overwritten for each letter, so the walk has to stop at a match; going
            // on, the next letter with another service would set it back to false.
            used = letter.Addresses().Service() == service;
            return !used;
        });
        if (used) return true;
    }
    return false;
}

void TMailMDIFrame::PostOfficeChanged(ChangeHow how, const TInfoServ* service) {
    TWaitCursor wait;
    // The service still exists at this point, and all holders of the pointer must let go of it
    // before the caller destroys it.
    if (dde_ && how == ChangeHow::Removed) dde_->ServiceRemoved(service);
    for (TLetterWindow* w : LetterWindows())
        w->ServiceChanged(how, service);
    if (TAddressWin* book = AddressWindow()) book->RefreshService(service);
}

void TMailMDIFrame::AddressBookChanged(ChangeHow how, const TPerson* person) {
    TWaitCursor wait;
    if (dde_ && how == ChangeHow::Removed) dde_->PersonRemoved(person);
    for (TLetterWindow* w : LetterWindows())
        w->PersonChanged(how, person);
    // A new entry cannot be referred to by stored letters, so the boxes are left alone for Added.
    // Removed is passed to the desk as Deleted, and Changed as ServiceChanged.
    if (how != ChangeHow::Added) {
        PersonChange kind =
            how == ChangeHow::Removed ? PersonChange::Deleted : PersonChange::ServiceChanged;
        if (services_.desk) services_.desk->UpdateForPerson(kind, person);
    }
    if (!services_.desktopLetters) return;
    if (how == ChangeHow::Removed)
        // No desktop letter may keep pointing at an entry that is about to go.
        for (size_t i = 0; i < services_.desktopLetters->Count(); ++i)
            if (TLetter* l = services_.desktopLetters->LetterAtPosition(i))
                l->Addresses().UnlinkPerson(person);
    // Saved after the unlinking, so the file does not keep a reference to a removed entry.
    services_.desktopLetters->SaveFile();
}

QPrinter& TMailMDIFrame::Printer() {
    // Made at first use and then kept, so what the user picks in Printer Setup still holds for
    // later letters.
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void TMailMDIFrame::PrintLetter(const TLetter& letter) {
    if (!services_.box) return;
    int err = 0;
    std::unique_ptr<TPrintFile> file = TPrintFile::Write(letter, &err);
    if (!file) {
        // The error number is shown against the temporary directory, since the print text is first
        // written to a file there.
        ShowFileError(*services_.box, FileErrorFromErrno(err), TempDirectory());
        return;
    }
    PrintText(file->Stream(), Printer(), this, *services_.box, runPrintDialog);
}

void TMailMDIFrame::GrabAddress(const TLetter& letter) {
    if (!services_.addressBook || !services_.box) return;
    GrabResult grab = CheckGrabAddress(letter, *services_.addressBook);
    if (grab.check != GrabCheck::Ok) {
        ShowGrabMessage(*services_.box, grab.check);
        return;
    }
    TAddressWin* book = AddressWindow();
    if (!book) return;
    // The new entry is edited before it joins the address book. When the user cancels, it is
    // destroyed with `grab` and the book is unchanged.
    if (book->EditPerson(*grab.person)) book->AddPerson(std::move(grab.person));
}

// The desktop file.

void TMailMDIFrame::SaveDesktop() {
    // During a call the desktop is not written; EndOfCall makes up for it. Otherwise pending edits
    // are committed, the desktop letters saved, and then the whole frame is streamed through
    // Write, with the letters first because the commits have just changed them.
    if (Busy()) return;
    for (TLetterWindow* w : LetterWindows())
        w->CommitEdits();
    if (services_.desk) services_.desk->SaveDesktopLetters();
    TPStreamOut os(services_.box);
    os.WriteFormatByte();
    os.WritePointer(this);
    // A stream that failed halfway is not saved, so the previous desktop file stays in place.
    if (os.Good()) os.SaveAtomically(services_.desktopFile);
}

std::unique_ptr<TMailMDIFrame> TMailMDIFrame::RestoreDesktop(const std::string& path,
                                                             IMessageBox* box) {
    TBinIn file;
    if (!file.Open(path)) return nullptr;
    TPStreamIn is(file.Data(), file.Size(), box);
    uint8_t format = is.ReadFormatByte();
    // The upper four bits of the format byte must not be zero: 0x10 passes with 1, while 0x0F
    // gives 0 and is refused. Null tells the caller that there is no usable desktop; the frame it
    // returns otherwise still needs Attach and SetupWindow.
    if (!is.Good() || is.AtEnd() || (format >> 4) == 0) return nullptr;
    std::unique_ptr<TMailMDIFrame> frame = is.ReadOwned<TMailMDIFrame>();
    if (is.Fail() || !frame) return nullptr;
    return frame;
}

void TMailMDIFrame::Write(TPStreamOut& os) const {
    // The caption alone: while a child is maximised the window shows its caption too, which is
    // not the frame's own.
    os.WriteShortString(kFrameCaption);
    // The frame's outer corner (title bar included) and its inner size: moving a window to a
    // corner places its frame there, whatever decorations the window manager gives it.
    QRect g = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    // Shifts the inner corner by the current decoration size. With the inner corner at (100,130)
    // and the outer at (92,100) the shift is (8,30), so a normal rectangle at (200,230) is stored
    // at (192,200). SetupWindow's move() expects this outer corner.
    g.moveTopLeft(g.topLeft() - (geometry().topLeft() - frameGeometry().topLeft()));
    for (int v : {g.x(), g.y(), g.width(), g.height()})
        os.WriteWord(uint16_t(int16_t(v)));
    // Read takes the fields in this same order: state, client, address book, Out Box, In Box,
    // ribbon. Changing one side alone makes existing desktop files unreadable.
    os.WriteWord((isMinimized() ? kStateMinimized : 0) | (isMaximized() ? kStateMaximized : 0));
    os.WritePointer(client_);
    os.WritePointer(addressBook_.data());
    os.WritePointer(outBox_.data());
    os.WritePointer(inBox_.data());
    os.WritePointer(ribbon_);
}

void TMailMDIFrame::Read(TPStreamIn& is) {
    restored_ = true;
    // Files written by earlier versions may hold a caption with a child's caption appended.
    is.ReadShortString();
    setWindowTitle(QString::fromUtf8(kFrameCaption));
    // Coordinates are signed 16-bit values stored as words: -8 is written as 0xFFF8 and the cast
    // turns it back into -8. Without the cast a window left of the screen would come back at
    // 65528.
    int16_t g[4];
    for (int16_t& v : g)
        v = int16_t(is.ReadWord());
    storedState_ = is.ReadWord();
    // A width or height of zero or less leaves the stored rectangle invalid, and SetupWindow then
    // keeps the default size and ignores the stored state.
    if (g[2] > 0 && g[3] > 0) storedGeometry_ = QRect(g[0], g[1], g[2], g[3]);
    std::unique_ptr<TMailMDIClient> client = is.ReadOwned<TMailMDIClient>();
    if (!is.Good() || !client) return;
    // The client read from the file is just a carrier. The frame's own client is already laid out
    // and connected, so the children move over to it and the carrier is destroyed when this method
    // ends.
    for (auto& child : client->Pending())
        client_->Pending().push_back(std::move(child));
    client->Pending().clear();
    // The active index is kept by the client that was read; carry it over.
    int active = client->PendingActive();
    addressBook_ = is.ReadReference<TGrayWindow>();
    outBox_ = is.ReadReference<TGrayWindow>();
    inBox_ = is.ReadReference<TGrayWindow>();
    std::unique_ptr<TRibbonWindow> ribbon = is.ReadOwned<TRibbonWindow>();
    // A record without a ribbon is fine: ribbon_ stays null and SetupWindow builds a new one. A
    // ribbon that was read needs the same parent, place, connection and states that BuildRibbon
    // gives to its own.
    if (ribbon) {
        ribbon_ = ribbon.release();
        ribbon_->setParent(centralWidget());
        static_cast<QVBoxLayout*>(centralWidget()->layout())->insertWidget(0, ribbon_);
        connect(ribbon_, &TRibbonWindow::Command, this, &TMailMDIFrame::Command);
        for (TOwnerDrawButton* b : ribbon_->Buttons())
            ShowState(b->Command(), states_.Enabled(b->Command()));
        HintRibbon();
    }
    client_->SetPendingActive(active);
}

// Closing.

void TMailMDIFrame::closeEvent(QCloseEvent* e) {
    // Set first so that child editors that lose the focus commit nothing while the close goes on.
    // Each refusal below has to reset it, or the frame would go on ignoring ChildDestroyed while
    // it stays open.
    closing_ = true;
    // Online, the close is refused and the abort question asked (an unattended call ends at once);
    // the call then ends cleanly and the user may close again.
    if (exchange_ && !exchange_->CanCloseFrame()) {
        closing_ = false;
        e->ignore();
        return;
    }
    // Saved while the children are still in place, since their windows and placements are part of
    // the record. This comes before they are asked, so a refused close has saved the desktop all
    // the same.
    SaveDesktop();
    for (QMdiSubWindow* w : client_->subWindowList())
        if (auto* g = dynamic_cast<TGrayWindow*>(w); g && !g->CanClose()) {
            closing_ = false;
            e->ignore();
            return;
        }
    // Help closes last, once nothing can refuse any more, so a refused close leaves the help
    // window open.
    if (services_.help) services_.help->Quit();
    e->accept();
}

}  // namespace tarnel
