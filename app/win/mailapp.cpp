#include "app/win/mailapp.h"

#include <QAbstractEventDispatcher>
#include <QMdiArea>
#include <QMenuBar>
#include <QTimer>

#include "app/singlecopy.h"
#include "platform/clock.h"
#include "platform/singlecopylock.h"

namespace tarnel {
namespace {

constexpr int kIdleWakeMs = 60 * 1000;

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
      paths_(TDataPaths::In(CurrentDirectory())) {
    setApplicationName(QString::fromUtf8(kAppName));
    setQuitOnLastWindowClosed(true);
}

TMailApp::~TMailApp() = default;

int TMailApp::Run() {
    Start();
    return exec();
}

void TMailApp::Start() {
    mainWindow_ = std::make_unique<QMainWindow>();
    mainWindow_->setWindowTitle(QString::fromUtf8(kAppName));
    mainWindow_->setObjectName(QStringLiteral("TMailMDIFrame"));
    auto* client = new QMdiArea(mainWindow_.get());
    client->setObjectName(QStringLiteral("TMailMDIClient"));
    mainWindow_->setCentralWidget(client);
    menu_ = std::make_unique<TMainMenu>(mainWindow_->menuBar());
    if (QAction* exit = menu_->Action(Cmd::Exit))
        connect(exit, &QAction::triggered, mainWindow_.get(), &QWidget::close);
    box_.SetParent(mainWindow_.get());
    mainWindow_->resize(800, 600);
    if (firstPass_.minimised)
        mainWindow_->showMinimized();
    else
        mainWindow_->show();

    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TMailApp::OnIdle);
    auto* wake = new QTimer(this);
    connect(wake, &QTimer::timeout, this, [] {});
    wake->start(kIdleWakeMs);

    QTimer::singleShot(0, this, &TMailApp::SecondPass);
}

void TMailApp::SecondPass() {
    TSecondPass pass = commandLine_.SecondPass(box_);
    // There is no Out Box to deliver from yet, so it counts as empty.
    decision_ = ChooseStartAction(pass, /*outBoxEmpty=*/true);
    if (decision_.closeNow) {
        QMetaObject::invokeMethod(mainWindow_.get(), "close", Qt::QueuedConnection);
        return;
    }
    if (decision_.action != StartAction::None && startCall)
        startCall(decision_.action, decision_.announce);
}

void TMailApp::OnIdle() {
    IClock& clock = SystemClock();
    if (idleTick_.Due(clock.TickCount()) && pollingCheck) pollingCheck(clock.Now());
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
