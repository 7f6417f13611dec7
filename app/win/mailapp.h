// The application object: start-up, the main window and the idle tick.
//
// Built after the single-copy check (RunTarnelMail). The constructor runs the first command-line
// pass, picks the profile, reads the display settings and fixes the data directory (the current
// directory) and the data paths. Run() shows the main window "Tarnel Mail" with its menu
// (minimised after "-icon"): the splash, the post office, the address book, the folder list and
// the desktop letters, then the frame from the desktop file or a new one; it runs the second pass,
// starts the one action it asks for and enters the event loop. Whenever the loop is about to wait,
// the idle tick runs; a one-minute timer makes sure an idle program still wakes for it.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <functional>
#include <memory>

#include "app/commandids.h"
#include "app/commandline.h"
#include "app/displaysettings.h"
#include "app/idletick.h"
#include "app/settings.h"
#include "app/win/helpwindow.h"
#include "app/win/mainframe.h"
#include "app/win/mainmenu.h"
#include "app/win/qtmessagebox.h"
#include "app/win/splashwindow.h"
#include "platform/datapaths.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"
#include "store/desktopletterfile.h"
#include "store/folderdirectory.h"

namespace tarnel {

inline constexpr const char* kAppName = "Tarnel Mail";

class TMailApp : public QApplication {
    Q_OBJECT
  public:
    TMailApp(int& argc, char** argv);
    ~TMailApp() override;

    // Builds and shows the main window and queues the second pass for the event loop.
    void Start();
    // Start() and the event loop; returns the exit status.
    int Run();

    const TCommandLine& CommandLine() const { return commandLine_; }
    TSettings& Settings() { return settings_; }
    const TDisplaySettings& Display() const { return display_; }
    const TDataPaths& Paths() const { return paths_; }
    QMainWindow* MainWindow() const { return mainWindow_.get(); }
    TMailMDIFrame* Frame() const { return mainWindow_.get(); }
    TMainMenu* Menu() const { return mainWindow_ ? mainWindow_->Menu() : nullptr; }
    IMessageBox& MessageBox() { return box_; }
    const TStartDecision& StartDecision() const { return decision_; }

    // Called at most once a minute while idle, with the calendar time in seconds.
    std::function<void(uint32_t now)> pollingCheck;
    // Starts the call that the command line asked for (nothing until calls exist).
    std::function<void(StartAction action, bool announce)> startCall;

  private:
    void OnIdle();
    void SecondPass();

    TCommandLine commandLine_;
    TFirstPass firstPass_;
    TSettings settings_;
    TDisplaySettings display_;
    TDataPaths paths_;
    TQtMessageBox box_;
    TIdleTick idleTick_;
    TStartDecision decision_;
    TPasswordVault vault_;
    TIdxCollTInfoServ postOffice_;
    TIdxCollTPerson addressBook_;
    TMailRefs refs_;
    TFolderDirectory folders_;
    TDesktopLetterFile desktopLetters_;
    THelpWindow help_;
    std::unique_ptr<TSplashWindow> splash_;
    std::unique_ptr<TMailMDIFrame> mainWindow_;
};

// The program's entry: refuses a second copy (status -1), else builds TMailApp and runs it.
int RunTarnelMail(int argc, char** argv);

}  // namespace tarnel
