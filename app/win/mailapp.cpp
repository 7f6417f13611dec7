/*
 * Starts the mail program, runs it and settles its exit status. Start loads the stores, opens the
 * desk, builds the frame and then the call manager, and queues SecondPass, which runs from the
 * event loop and may start one unattended call. When the frame reports the end of that run,
 * CommandLineRunEnded sets the status that Run returns. The desk must be open before the frame
 * gets its services, and the frame must exist before the exchange objects built on it.
 */
#include "app/win/mailapp.h"

#include <QAbstractEventDispatcher>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStyle>
#include <QTimer>
#include <cstdio>

#include "app/singlecopy.h"
#include "app/win/frameexchange.h"
#include "app/win/qteventloop.h"
#include "app/win/windowstreamables.h"
#include "dde/win/ddeservice.h"
#include "exchange/callcontext.h"
#include "exchange/leftoverreceipts.h"
#include "exchange/mailexchange.h"
#include "exchange/win/commcanceldialog.h"
#include "exchange/win/compiledialog.h"
#include "exchange/win/gotmaildialog.h"
#include "exchange/win/qtcompileprogress.h"
#include "exchange/win/qtexchangedialogs.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/singlecopylock.h"
#include "platform/stringids.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "store/letterstreamables.h"
#include "store/win/outbox.h"

namespace tarnel {
namespace {

constexpr int kIdleWakeMs = 60 * 1000;
// The program's exit status when another writer holds the data directory (as `tarnel`'s).
constexpr int kDataInUseStatus = 3;

TProfile ChooseProfile(const TFirstPass& pass) {
    return TProfile(pass.profile ? *pass.profile : std::string(kDefaultProfileName));
}

}  // namespace

// Members are built in the order the class declares them, and later ones use earlier ones:
// settings_ needs firstPass_, refs_ points at the lists and the vault, and desk_ takes refs_ and
// deskBox_. Moving a declaration can hand on an object that is not built yet.
TMailApp::TMailApp(int& argc, char** argv)
    : QApplication(argc, argv),
      // QApplication has taken its own options (-platform, -style...) out of argv by now.
      commandLine_(TCommandLine::FromArguments(argc, argv)),
      firstPass_(commandLine_.FirstPass()),
      settings_(ChooseProfile(firstPass_)),
      display_(TDisplaySettings::Read(settings_)),
      paths_(TDataPaths::In(CurrentDirectory())),
      refs_(&postOffice_, &addressBook_, &vault_),
      desk_(paths_.dataDirectory, refs_, &deskBox_, SystemClock()) {
    setApplicationName(QString::fromUtf8(kAppName));
    setQuitOnLastWindowClosed(true);
}

TMailApp::~TMailApp() {
    // The desk outlives the call manager and may still report as it closes.
    deskBox_.SetExchange(nullptr);
}

int TMailApp::Run() {
    if (!Start()) return kDataInUseStatus;
    int status = exec();
    // A nonzero status from the event loop wins; otherwise the command-line run decides, and
    // without such a run the result is 0.
    return status != 0 ? status : exitStatus_;
}

bool TMailApp::Start() {
    // The types are registered before any file is loaded, since a streamed object can be read back
    // only when its type is known.
    RegisterPostOfficeStreamables();
    RegisterLetterStreamables();
    RegisterWindowStreamables();
    splash_ = std::make_unique<TSplashWindow>();
    splash_->ShowNow();
    LoadPostOffice(postOffice_, paths_.postOffice, &vault_, &box_);
    LoadAddressBook(addressBook_, paths_.addressBook, &postOffice_, &box_);
    if (desk_.Open() != TDesk::OpenResult::Opened) {
        // The splash goes first, so that the refusal stands alone on the screen. Run then returns
        // 3 without entering the event loop, and no frame has been built.
        splash_.reset();
        box_.Show(desk_.Lock().RefusalMessage(), kAppName, MB::IconExclamation | MB::Ok);
        return false;
    }

    TFrameServices services;
    services.box = &deskBox_;
    services.settings = &settings_;
    services.dataDirectory = paths_.dataDirectory;
    services.desktopFile = paths_.desktop;
    services.refs = &refs_;
    services.postOffice = &postOffice_;
    services.addressBook = &addressBook_;
    services.vault = &vault_;
    services.postOfficeFile = paths_.postOffice;
    services.addressBookFile = paths_.addressBook;
    services.desk = &desk_;
    services.folders = &desk_.Folders();
    services.desktopLetters = &desk_.Desktop();
    services.help = &help_;
    services.letterWindowWidth = LetterWindowWidth(
        style()->pixelMetric(QStyle::PM_ScrollBarExtent),
        QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).averageCharWidth(),
        display_.wordWrap, style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth));
    // A restored frame comes out of the stream without its services, so Attach supplies them; when
    // nothing is restored, a new frame takes them in its constructor.
    mainWindow_ = TMailMDIFrame::RestoreDesktop(paths_.desktop, &box_);
    if (mainWindow_)
        mainWindow_->Attach(services);
    else
        mainWindow_ = std::make_unique<TMailMDIFrame>(services);
    mainWindow_->splashDone = [this] { splash_.reset(); };
    box_.SetParent(mainWindow_.get());
    if (firstPass_.minimised)
        mainWindow_->showMinimized();
    else
        mainWindow_->show();
    mainWindow_->SetupWindow();
    StartDdeService();

    loop_ = std::make_unique<TQtEventLoop>(*clock_);
    exchangeFrame_ = std::make_unique<TFrameExchange>(*mainWindow_);
    // The context carries bare pointers to loop_, compileProgress_ and other members. They are
    // declared before exchange_ in the class and so outlive it.
    TCallContext call;
    call.loop = loop_.get();
    call.clock = clock_;
    call.box = &deskBox_;
    call.settings = &settings_;
    call.dataDirectory = paths_.dataDirectory;
    call.refs = &refs_;
    compileProgress_ = std::make_unique<TQtCompileProgress>(mainWindow_.get());
    call.compileProgress = compileProgress_.get();
    // Unattended calls (the command line, polling) show no message: their faults go here.
    call.unattendedReport = [](std::string_view text) {
        // The length is passed because a string_view need not end in a null character.
        std::fprintf(stderr, "tarnelmail: %.*s\n", int(text.size()), text.data());
    };
    exchangeDialogs_ = std::make_unique<TQtExchangeDialogs>(mainWindow_.get(), box_, &help_);
    exchange_ = std::make_unique<TMailExchange>(call, *exchangeFrame_, exchangeDialogs_.get());
    // The dialogs and the call manager need each other: the dialogs are built first, and learn of
    // the manager here.
    exchangeDialogs_->SetExchange(exchange_.get());
    deskBox_.SetExchange(exchange_.get());
    mainWindow_->SetExchange(exchange_.get());
    mainWindow_->runEnded = [this] { CommandLineRunEnded(); };
    exchange_->ReadPollSettings(clock_->Now());
    polling_ = std::make_unique<TPollingIdle>(*exchange_, *clock_);

    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TMailApp::OnIdle);
    auto* wake = new QTimer(this);
    // The empty slot is enough: the timeout itself wakes the loop, which emits aboutToBlock again
    // before its next wait.
    connect(wake, &QTimer::timeout, this, [] {});
    wake->start(kIdleWakeMs);

    // The zero delay lets Start return first, so that the calls and close requests of the second
    // pass find the event loop running.
    QTimer::singleShot(0, this, &TMailApp::SecondPass);
    return true;
}

void TMailApp::ReportWaitingReceipts() {
    std::string text;
    TLeftoverReceipts::KeepWaiting(paths_.dataDirectory, [&](const std::string& line) {
        // A newline goes before each line but the first, so several receipts share one message;
        // with none the text stays empty and no box appears.
        text += (text.empty() ? "" : "\n") + line;
    });
    if (!text.empty())
        ShowComposedMessage(box_, text, StringId::WarningCaption, MB::Ok | MB::IconInformation);
}

void TMailApp::StartDdeService() {
    dde_ = std::make_unique<TDdeService>(*mainWindow_, settings_.Profile());
    if (dde_->Start()) return;
    // The program works without it; other programs cannot reach it meanwhile.
    std::fprintf(stderr, "tarnelmail: running without the service for other programs: %s\n",
                 dde_->Problem().toLocal8Bit().constData());
    // Released only after Problem() has been read from it; from here on a null dde_ means that
    // there is no service.
    dde_.reset();
}

void TMailApp::SecondPass() {
    TSecondPass pass = commandLine_.SecondPass(box_);
    TOutBox* outBox = mainWindow_->OutBox();
    // A frame without an out box counts as one whose out box is empty.
    decision_ = ChooseStartAction(pass, !outBox || outBox->Empty());
    if (decision_.closeNow) {
        // Queued, so that the frame closes after this function has returned and not in the middle
        // of it.
        QMetaObject::invokeMethod(mainWindow_.get(), "close", Qt::QueuedConnection);
        return;
    }
    if (decision_.action == StartAction::None) {
        ReportWaitingReceipts();
        return;
    }
    mainWindow_->SetExitRequest(decision_.exitRequest);
    // CommandLineRunEnded ignores a run unless this is set, so it is set before the call starts,
    // in case the run ends before the start returns.
    commandLineRun_ = true;
    if (StartCommandLineCall(decision_)) return;
    commandLineRun_ = false;
    // A call already under way is not the failure described below: nothing is printed, the exit
    // status stays as it is, and the frame keeps the exit request.
    if (exchange_->Busy()) return;
    // Nothing could start: said on standard error, and an exit request closes the program now
    // rather than at the end of some later call.
    const char* why =
        "Either the Post Office is empty or none of the Mail Services are correctly "
        "configured.";
    // The text above serves FetchAll; the other two actions replace it with their own.
    if (decision_.action == StartAction::FetchDefault) why = "Invalid or no Mail Service specified";
    if (decision_.action == StartAction::DeliverOutBox)
        why = "No letter of the Out Box could go into a bundle";
    std::fprintf(stderr, "tarnelmail: %s\n", why);
    if (decision_.exitRequest) {
        exitStatus_ = 1;
        QMetaObject::invokeMethod(mainWindow_.get(), "close", Qt::QueuedConnection);
    }
}

bool TMailApp::StartCommandLineCall(const TStartDecision& decision) {
    switch (decision.action) {
        case StartAction::DeliverOutBox:
            return exchange_->DeliverOutBox(true);
        case StartAction::FetchAll:
            return exchange_->FetchFromAll(true, decision.announce);
        case StartAction::FetchDefault:
            return exchange_->FetchFromDefault(true, decision.announce);
        case StartAction::None:
            break;
    }
    return false;
}

void TMailApp::CommandLineRunEnded() {
    // The end of a run that SecondPass did not start leaves the exit status alone and prints no
    // summary.
    if (!commandLineRun_) return;
    commandLineRun_ = false;
    // Either count spoils the result: no failed call but one recorded fault still gives status 1,
    // even when letters were filed.
    bool clean = exchange_->FailedCalls() == 0 && exchange_->Faults().empty();
    exitStatus_ = clean ? 0 : 1;
    std::fprintf(stderr, "tarnelmail: %d letter(s) received, %d delivered, %d call(s) failed\n",
                 exchange_->FiledCount(), exchange_->DeliveredCount(), exchange_->FailedCalls());
}

void TMailApp::OnIdle() {
    if (polling_) polling_->OnIdle();
}

int RunTarnelMail(int argc, char** argv) {
    TSingleCopyLock lock;
    // Only HeldElsewhere stops the program; any other result of Acquire lets it start.
    if (lock.Acquire() == TSingleCopyLock::Result::HeldElsewhere) {
        // The refusal needs an application object for its box, and nothing else.
        QApplication refusal(argc, argv);
        TQtMessageBox box;
        ShowOnlyOneCopy(box);
        return kSecondCopyStatus;
    }
    // Declared after the lock, the application is destroyed before it, so the lock object lasts
    // until the desk and the frame have closed.
    TMailApp app(argc, argv);
    return app.Run();
}

}  // namespace tarnel
