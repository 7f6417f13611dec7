// The main frame: the menu, the ribbon, the MDI client with every child window, the command
// states, help, the drag-and-drop broker and the desktop file.
//
// Commands (menu, accelerators, ribbon) go to the active child first and to the frame when the
// child does not handle them. Every command's state is kept in a TCommandStates table: the active
// child's list, single commands set by windows and the busy table of a running call. The Mail
// commands go to the call manager (TMailExchange), which answers "Modem already in use" while a
// call runs; the frame's close query first asks it whether a call is still online. A menu item
// and its ribbon button show that state; a command whose work is not built into this program yet
// (SetAvailable) stays grayed whatever the table says.
//
// The desktop file "_mail.dsk" is the format byte 0x10 and the frame as a streamed pointer. The
// frame's record: short string title (always the frame's own caption, never one with a maximised
// child's caption appended); words x, y of the frame's outer corner, width and height inside its
// decorations, and state (1 minimised, 2 maximised) of the frame (normal place and size when it is
// maximised or minimised); restored, the frame is moved fully onto the screen; a pointer to the MDI
// client (app/win/mdiclient.h, which holds every child); then the four child pointers address book,
// Out Box, In Box and ribbon. A frame read back is Attach()ed to the services and set up like a new
// one. The desktop is written atomically after the desktop letters, and never while a call runs; a
// failed write is not reported (the next save tries again).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QPrinter>
#include <functional>
#include <memory>
#include <set>

#include "app/commandstates.h"
#include "app/win/filedialog.h"
#include "app/win/framemessages.h"
#include "app/win/frameservices.h"
#include "app/win/graywindow.h"
#include "app/win/mainmenu.h"
#include "stream/pstream.h"

class QPrintDialog;

namespace tarnel {

class DDEsrv;
class TAddressWin;
class TLetterBox;
class TLetterWindow;
class TPostOfficeWin;
class TInBox;
class TOutBox;
class TFolderBox;
class TMailBundle;
class TMailBundleWindow;
class TMailExchange;
class TMailMDIClient;
class TRibbonWindow;
class TSelectDialog;
class TPreferencesDialog;

class TMailMDIFrame : public QMainWindow, public IFrameMessages, public TPersistent {
    Q_OBJECT
  public:
    // A frame as the desktop file builds it: no children until Read and Attach.
    TMailMDIFrame();
    // A new desktop: the ribbon, the In Box and the Out Box.
    explicit TMailMDIFrame(const TFrameServices& services);
    ~TMailMDIFrame() override;

    // Reads "_mail.dsk": the frame, or null when the file is missing, its header is not valid or
    // the read failed (a damaged window record has shown message 89 by then).
    static std::unique_ptr<TMailMDIFrame> RestoreDesktop(const std::string& path, IMessageBox* box);
    void Attach(const TFrameServices& services);
    // The set-up: children into the client, missing folder windows, the active child again,
    // command states; `splashDone` runs at its end.
    void SetupWindow();

    // The command path of menu, accelerators and ribbon.
    void Command(int command);
    bool CommandEnabled(int command) const { return states_.Enabled(command); }
    // Whether the menu item of `command` shows enabled.
    bool CommandShown(int command) const;
    void SetAvailable(int command, bool available);
    // A call starts (true) or ends (false): the busy table. At the end of a run the rest of the
    // end-of-call work follows from the event loop: the active child is found again, the desktop
    // saved, and the frame closes itself when the exit request is set.
    void SetBusy(bool busy);
    // The call manager behind the Mail commands and the close query (null: none, nothing runs).
    void SetExchange(TMailExchange* exchange) { exchange_ = exchange; }
    TMailExchange* Exchange() const { return exchange_; }
    // "-exit": close once the call the command line started has ended.
    void SetExitRequest(bool exit) { exitRequest_ = exit; }
    bool ExitRequest() const { return exitRequest_; }
    // Runs after the end-of-call work of a run, before an exit request closes the frame.
    std::function<void()> runEnded;
    bool Busy() const { return states_.Busy(); }
    bool Restored() const { return restored_; }
    bool Closing() const override { return closing_; }
    bool Starting() const override { return starting_; }
    bool Arranging() const override { return arranging_; }

    TMailMDIClient* Client() const { return client_; }
    TRibbonWindow* Ribbon() const { return ribbon_; }
    TMainMenu* Menu() const { return menu_.get(); }
    TInBox* InBox() const;
    TOutBox* OutBox() const;
    TPostOfficeWin* PostOfficeWindow() const;
    TAddressWin* AddressWindow() const;
    TGrayWindow* ActiveChild() const { return activeChild_; }
    WindowKind ActiveKind() const { return activeKind_; }

    // Folder commands, also for tests: New Folder with a name (no dialog); the open folder
    // window named `name`.
    TFolderBox* CreateFolder(const std::string& name);
    TFolderBox* FolderWindow(const std::string& name) const;

    // A delivery call made `bundle`: its window joins the desktop, minimised. The call manager
    // keeps the bundle; before freeing it, it has the window let go (DetachBundle) or closed.
    TMailBundleWindow* OpenBundleWindow(TMailBundle& bundle);
    // Adds a child window to the MDI area (minimised or shown and kept inside the area); a window
    // that came back with the desktop keeps its place.
    void AddChild(TGrayWindow* child, bool minimised);

    std::function<void()> splashDone;
    // Tests drive the To Folder selection through this before the dialog runs.
    std::function<void(TSelectDialog&)> prepareSelect;
    // Runs the print dialog of Print and Printer Setup instead of exec() when set (tests).
    std::function<int(QPrintDialog&)> runPrintDialog;
    // The printer setup record: the printer chosen for this run (made at first use).
    QPrinter& Printer();
    // The service for other programs, when it runs: it hears of removed entries and services.
    void SetDdeServer(DDEsrv* server) { dde_ = server; }
    // Runs the file, backup, restore and error log dialogs of import, export, backup and restore
    // instead of exec() when set (tests).
    TDialogRunner runDialog;
    // Tests drive the Preferences dialog through this before it runs.
    std::function<void(TPreferencesDialog&)> preparePreferences;

    // IFrameMessages
    void ChildActive(WindowKind kind, TGrayWindow* child) override;
    void CommandStates(TGrayWindow* sender, const TCommandList& list) override;
    void CommandState(int command, bool gray) override;
    QWidget* WindowFromPoint(QPoint global, QWidget* sender = nullptr) override;
    void PostDrop(WindowKind sourceKind, const TDropRecord& record) override;
    void ChildDestroyed(TGrayWindow* child) override;
    const TFrameServices& Services() const override { return services_; }
    void SaveDesktop() override;
    bool ServiceInUse(const TInfoServ* service) override;
    void PostOfficeChanged(ChangeHow how, const TInfoServ* service) override;
    void AddressBookChanged(ChangeHow how, const TPerson* person) override;
    void GrabAddress(const TLetter& letter) override;
    void PrintLetter(const TLetter& letter) override;
    void ExportLetter(const TLetter& letter) override;
    void OpenLetter(TLetter& letter, bool iconic) override;
    void LetterLeavingCall(const TLetterHandle& handle) override;

    std::string StreamableName() const override { return "TMailMDIFrame"; }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void BuildWindow();
    // Moves (or shrinks) the frame so that all of it, title bar included, is on its screen.
    void KeepOnScreen();
    void BuildRibbon();
    // Each ribbon button's tooltip (its command's name and shortcut) and status tip.
    void HintRibbon();
    void ShowState(int command, bool enabled);
    void Drop(WindowKind sourceKind, const TDropRecord& record);
    void HelpOnContext();
    void Preferences();
    void NewFolder();
    void DeleteFolder();
    void RenameFolder();
    void ToFolder();
    void EditCommand(int command);
    void FillWindowMenu();
    void OpenMissingFolderWindows();
    void CloseRestoredBundles();
    void OpenMissingLetterWindows();
    void EnsureListWindows();
    void NewLetter();
    // The Mail commands 301 to 306.
    void MailCommand(int command);
    // Poll...: the polling options; Ok restarts the poll schedule from now.
    void PollingOptions();
    void DeliverLetter(TLetterWindow* window);
    void EndOfCall();
    // Import, export, backup and restore (frameimpexp.cpp).
    void ImportLetter();
    void ExportAddressBook();
    void ImportAddressBook();
    void Backup();
    void Restore();
    void ToOutBox(TLetterWindow* window);
    bool LetterToFolder(TLetterWindow* window, TFolderBox* folder);
    std::vector<TLetterWindow*> LetterWindows() const;
    std::vector<TLetterBox*> Boxes() const;

    TFrameServices services_;
    std::unique_ptr<TMainMenu> menu_;
    TMailMDIClient* client_ = nullptr;
    TRibbonWindow* ribbon_ = nullptr;
    QPointer<TGrayWindow> inBox_, outBox_, addressBook_, postOffice_;
    QPointer<TGrayWindow> activeChild_;
    WindowKind activeKind_ = WindowKind::None;
    TCommandStates states_;
    std::set<int> unavailable_;
    bool restored_ = false;
    bool closing_ = false;
    bool arranging_ = false;
    bool starting_ = false;
    bool exitRequest_ = false;
    std::unique_ptr<QPrinter> printer_;
    QRect storedGeometry_;
    uint16_t storedState_ = 0;
    DDEsrv* dde_ = nullptr;
    TMailExchange* exchange_ = nullptr;
};

}  // namespace tarnel
