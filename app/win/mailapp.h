// The application object: start-up, the main window and the idle tick.
//
// Built after the single-copy check (RunTarnelMail). The constructor runs the first command-line
// pass, picks the profile, reads the display settings and fixes the data directory (the current
// directory) and the data paths. Run() shows the main window "Tarnel Mail" with its menu
// (minimised after "-icon"): the splash, the post office, the address book, the folder list and
// the desktop letters, then the frame from the desktop file or a new one; it runs the second pass,
// starts the one action it asks for (an unattended call whose faults are printed on standard
// error) and enters the event loop; with "-exit" the frame closes when that run has ended. The call
// manager runs its calls on that loop with the main frame's windows for its boxes (TFrameExchange).
// Whenever the loop is about to wait, the idle action runs (TPollingIdle: once a minute the poll
// check, which starts a due fetch); a one-minute timer makes sure an idle program still wakes for
// it.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <functional>
#include <memory>

#include "app/commandids.h"
#include "app/commandline.h"
#include "app/displaysettings.h"
#include "app/pollingidle.h"
#include "app/win/helpwindow.h"
#include "app/win/mainframe.h"
#include "app/win/mainmenu.h"
#include "app/win/qtmessagebox.h"
#include "app/win/splashwindow.h"
#include "exchange/unattendedmessagebox.h"
#include "platform/clock.h"
#include "platform/datapaths.h"
#include "platform/settings.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"
#include "store/desk.h"

namespace tarnel {

class TDdeService;
class TFrameExchange;
class TMailExchange;
class TQtCompileProgress;
class TQtEventLoop;
class TQtExchangeDialogs;

inline constexpr const char* kAppName = "Tarnel Mail";

class TMailApp : public QApplication {
    Q_OBJECT
  public:
    TMailApp(int& argc, char** argv);
    ~TMailApp() override;

    // Builds and shows the main window and queues the second pass for the event loop.
    // False when the data directory is in use by another writer (the user was told).
    bool Start();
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

    // The clock of the call manager and the idle action (before Start; the system clock else).
    void UseClock(IClock& clock) { clock_ = &clock; }
    // The call manager (null before Start).
    TMailExchange* Exchange() const { return exchange_.get(); }
    // The exit status of a program that the command line closed ("-exit"): 0 when the run it
    // started ended with every letter delivered or filed (or there was nothing to do), 1 when a
    // call failed or nothing could start (each fault is printed on standard error).
    int ExitStatus() const { return exitStatus_; }

  private:
    void OnIdle();
    void SecondPass();
    // Starts the call the second pass asked for, unattended; false when none could start.
    bool StartCommandLineCall(const TStartDecision& decision);
    void CommandLineRunEnded();
    // Tells the user of received letters an earlier call left waiting in the data directory (the
    // next call files them: which script reads them is not known before).
    void ReportWaitingReceipts();
    // Offers the service for other programs on the session bus (one line on stderr when it
    // cannot).
    void StartDdeService();

    TCommandLine commandLine_;
    TFirstPass firstPass_;
    TSettings settings_;
    TDisplaySettings display_;
    TDataPaths paths_;
    TQtMessageBox box_;
    // The desk's and the frame's messages: not shown during a run nobody watches.
    TUnattendedMessageBox deskBox_{box_};
    IClock* clock_ = &SystemClock();
    TStartDecision decision_;
    bool commandLineRun_ = false;
    int exitStatus_ = 0;
    TPasswordVault vault_;
    TIdxCollTInfoServ postOffice_;
    TIdxCollTPerson addressBook_;
    TMailRefs refs_;
    TDesk desk_;
    THelpWindow help_;
    std::unique_ptr<TSplashWindow> splash_;
    std::unique_ptr<TMailMDIFrame> mainWindow_;
    std::unique_ptr<TQtEventLoop> loop_;
    std::unique_ptr<TFrameExchange> exchangeFrame_;
    // The abort question, the got-mail dialog and Fetch...; the compile dialog of attended calls.
    std::unique_ptr<TQtExchangeDialogs> exchangeDialogs_;
    std::unique_ptr<TQtCompileProgress> compileProgress_;
    std::unique_ptr<TMailExchange> exchange_;
    std::unique_ptr<TPollingIdle> polling_;
    // Last, so that it goes before the frame and the data it serves.
    std::unique_ptr<TDdeService> dde_;
};

// The program's entry: refuses a second copy (status -1), else builds TMailApp and runs it.
int RunTarnelMail(int argc, char** argv);

}  // namespace tarnel
