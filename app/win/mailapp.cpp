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
#include "exchange/mailexchange.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/singlecopylock.h"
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

TMailApp::TMailApp(int& argc, char** argv)
    : QApplication(argc, argv),
      // QApplication has taken its own options (-platform, -style...) out of argv by now.
      commandLine_(TCommandLine::FromArguments(argc, argv)),
      firstPass_(commandLine_.FirstPass()),
      settings_(ChooseProfile(firstPass_)),
      display_(TDisplaySettings::Read(settings_)),
      paths_(TDataPaths::In(CurrentDirectory())),
      refs_(&postOffice_, &addressBook_, &vault_),
      desk_(paths_.dataDirectory, refs_, &box_, SystemClock()) {
    setApplicationName(QString::fromUtf8(kAppName));
    setQuitOnLastWindowClosed(true);
}

TMailApp::~TMailApp() = default;

int TMailApp::Run() {
    if (!Start()) return kDataInUseStatus;
    return exec();
}

bool TMailApp::Start() {
    RegisterPostOfficeStreamables();
    RegisterLetterStreamables();
    RegisterWindowStreamables();
    splash_ = std::make_unique<TSplashWindow>();
    splash_->ShowNow();
    LoadPostOffice(postOffice_, paths_.postOffice, &vault_, &box_);
    LoadAddressBook(addressBook_, paths_.addressBook, &postOffice_, &box_);
    if (desk_.Open() != TDesk::OpenResult::Opened) {
        splash_.reset();
        box_.Show(desk_.Lock().RefusalMessage(), kAppName, MB::IconExclamation | MB::Ok);
        return false;
    }

    TFrameServices services;
    services.box = &box_;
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
    TCallContext call;
    call.loop = loop_.get();
    call.clock = clock_;
    call.box = &box_;
    call.settings = &settings_;
    call.dataDirectory = paths_.dataDirectory;
    call.refs = &refs_;
    exchange_ = std::make_unique<TMailExchange>(call, *exchangeFrame_, nullptr);
    exchange_->ReadPollSettings(clock_->Now());
    polling_ = std::make_unique<TPollingIdle>(*exchange_, *clock_);

    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TMailApp::OnIdle);
    auto* wake = new QTimer(this);
    connect(wake, &QTimer::timeout, this, [] {});
    wake->start(kIdleWakeMs);

    QTimer::singleShot(0, this, &TMailApp::SecondPass);
    return true;
}

void TMailApp::StartDdeService() {
    dde_ = std::make_unique<TDdeService>(*mainWindow_, settings_.Profile());
    if (dde_->Start()) return;
    // The program works without it; other programs cannot reach it meanwhile.
    std::fprintf(stderr, "tarnelmail: running without the service for other programs: %s\n",
                 dde_->Problem().toLocal8Bit().constData());
    dde_.reset();
}

void TMailApp::SecondPass() {
    TSecondPass pass = commandLine_.SecondPass(box_);
    TOutBox* outBox = mainWindow_->OutBox();
    decision_ = ChooseStartAction(pass, !outBox || outBox->Empty());
    if (decision_.closeNow) {
        QMetaObject::invokeMethod(mainWindow_.get(), "close", Qt::QueuedConnection);
        return;
    }
    if (decision_.action != StartAction::None && startCall)
        startCall(decision_.action, decision_.announce);
}

void TMailApp::OnIdle() {
    if (polling_) polling_->OnIdle();
}

int RunTarnelMail(int argc, char** argv) {
    TSingleCopyLock lock;
    if (lock.Acquire() == TSingleCopyLock::Result::HeldElsewhere) {
        // The refusal needs an application object for its box, and nothing else.
        QApplication refusal(argc, argv);
        TQtMessageBox box;
        ShowOnlyOneCopy(box);
        return kSecondCopyStatus;
    }
    TMailApp app(argc, argv);
    return app.Run();
}

}  // namespace tarnel
