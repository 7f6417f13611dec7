// The call's window over a real line: the core's terminal window on one end of a pseudo-terminal
// relay, the test (or lrzsz's sz) on the other. Text from the line reaches the pane converted;
// typing reaches the line only while online; a ZMODEM download shows its progress strip (the
// window is photographed then, build/screenshots/callwindow-transfer.png) and its Cancel stops
// the transfer, which the core hears as a failed transfer. Work done aside (a long file operation
// of a call) keeps Qt's timers running and holds the core's own tasks until it is over. A wait with
// nothing for Qt to do asks Qt less often, and still hands it an event soon after it comes.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "app/win/qteventloop.h"
#include "app/win/titlebarcache.h"
#include "cpp_all/transferrunner.h"
#include "cpp_all/win/transferwnd.h"
#include "exchange/callowner.h"
#include "exchange/terminalwindow.h"
#include "exchange/win/callview.h"
#include "exchange/win/callwindow.h"
#include "exchange/win/terminalpane.h"
#include "platform/asidework.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "tests/support/ptypeer.h"
#include "tests/support/ptyrelay.h"
#include "tests/support/tempdir.h"

using namespace tarnel;
using namespace tarnel::test;

namespace {

constexpr int kZmodem = 7;

class TOwner final : public ICallOwner {
  public:
    bool CallResultNotify(TModemWindow&, CallResult, TLetterHandle*,
                          std::unique_ptr<TLetter>) override {
        return true;
    }
    void CallFinished(TModemWindow&) override { ++finished; }
    void CallFaultNotify(TModemWindow&, const TCallFault&) override {}
    int LastFilingError() const override { return 0; }
    int finished = 0;
};

// The core's terminal window, recording how its transfers end.
class TTerminal final : public TTerminalWindow {
  public:
    using TTerminalWindow::TTerminalWindow;
    void TransferFinished(bool success) override {
        transfers.push_back(success);
        TTerminalWindow::TransferFinished(success);
    }
    std::vector<bool> transfers;
};

// Steps run one after another from a 10 ms timer, each until it answers true. The call's receive
// loop is a nested loop that holds the stack for as long as the port is open, so a test cannot
// wait for the call from above it: it acts and observes from inside, and its last step closes the
// call's window, which ends the loop. A run past its time limit gives up and ends the call.
class TDriver final : public QObject {
  public:
    using TStep = std::function<bool()>;
    TDriver(std::vector<TStep> steps, std::function<void()> giveUp, int limitMs)
        : steps_(std::move(steps)), giveUp_(std::move(giveUp)), limitMs_(limitMs) {
        connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start(10);
        clock_.start();
    }
    bool Done() const { return done_; }
    bool TimedOut() const { return timedOut_; }
    size_t StepsDone() const { return next_; }

  private:
    void Tick() {
        if (done_ || busy_) return;
        busy_ = true;  // a step may itself run the loop (a click, a close)
        while (next_ < steps_.size() && steps_[next_]())
            ++next_;
        busy_ = false;
        if (next_ == steps_.size()) {
            done_ = true;
            timer_.stop();
        } else if (clock_.elapsed() > limitMs_) {
            done_ = timedOut_ = true;
            timer_.stop();
            giveUp_();
        }
    }
    std::vector<TStep> steps_;
    std::function<void()> giveUp_;
    int limitMs_;
    size_t next_ = 0;
    bool done_ = false, timedOut_ = false, busy_ = false;
    QTimer timer_;
    QElapsedTimer clock_;
};

// One call window in an MDI area with its core terminal on side A of a relay; the test holds
// side B.
struct TCall {
    explicit TCall(uint32_t rate = 0) : relay(rate) {
        settings.Profile().WriteString("Ports", "COM1", relay.SlaveA());
        ctx.loop = &loop;
        ctx.clock = &clock;
        ctx.settings = &settings;
        ctx.dataDirectory = dir.Path();
        area.resize(640, 420);
        window = new TCallWindow(QStringLiteral("Dialing Test"), [this] { return core.get(); });
        area.addSubWindow(window);
        window->show();
        area.show();
        view = std::make_unique<TCallView>(*window);
        view->SetCaption("Dialing Test");
        core = std::make_unique<TTerminal>(ctx, *view, &owner, true);
        peer = ::open(relay.SlaveB().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~TCall() {
        if (core) core->CloseWindow();
        if (peer >= 0) ::close(peer);
    }
    // Runs the steps inside the call (closing it at the end) and answers whether all ran.
    bool Run(std::vector<TDriver::TStep> steps, int limitMs = 10000) {
        steps.push_back([this] { return core->CloseWindow(); });
        TDriver driver(
            std::move(steps),
            [this] {
                core->Runner().Cancel();
                core->Cancel();
            },
            limitMs);
        while (!driver.Done() || !core->Closed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return !driver.TimedOut();
    }
    // Takes what has arrived at side B.
    void Drain() {
        char buf[256];
        for (ssize_t n; (n = ::read(peer, buf, sizeof buf)) > 0;)
            atPeer.append(buf, size_t(n));
    }

    TTempDir dir;
    TPtyRelay relay;
    TSystemClock clock;
    TQtEventLoop loop{clock};
    TSettings settings{TProfile(dir.File("t.ini"))};
    TOwner owner;
    TCallContext ctx;
    QMdiArea area;
    TCallWindow* window;
    std::unique_ptr<TCallView> view;
    std::unique_ptr<TTerminal> core;
    int peer = -1;
    std::string atPeer;
};

// A step that waits `ms` from its first try.
TDriver::TStep Pause(int ms) {
    auto since = std::make_shared<QElapsedTimer>();
    return [since, ms] {
        if (!since->isValid()) since->start();
        return since->elapsed() >= ms;
    };
}

}  // namespace

class CallWindowTest : public QObject {
    Q_OBJECT
  private slots:
    // The call window's title bar comes from a kept picture while the text its bar can show is
    // the same, and its pixels are always those the stock style draws.
    void TitleBarPictureLooksAsTheStyleDrawsIt() {
        QMdiArea area;
        area.resize(640, 420);
        auto* window = new TCallWindow(QStringLiteral("Dialing Test"), [] { return nullptr; });
        area.addSubWindow(window);
        window->show();
        area.show();
        TTitleBarCache* cache = TTitleBarCache::Instance();
        QStyle* plain = QApplication::style();
        struct TCase {
            bool minimised;
            QString title;
            bool reused;  // the repaint took the picture of the row before
        };
        const QString count = QStringLiteral("Zmodem: receive mail0001.txt %1 bytes");
        const TCase cases[] = {
            {true, count.arg(5120), false},  // the icon's first bar
            {true, count.arg(6144), true},   // the count is past the icon's edge
            {true, QStringLiteral("Dialing Test"), false},
            {false, count.arg(7168), false},  // open, the whole caption shows
            {false, count.arg(8192), false},
            {false, count.arg(8192), true},  // repainted with nothing changed
        };
        for (const TCase& c : cases) {
            if (c.minimised != window->isMinimized()) {
                if (c.minimised)
                    window->showMinimized();
                else
                    window->showNormal();
            }
            const long reused = cache->Reused(), drawn = cache->Drawn();
            window->setWindowTitle(c.title);
            window->setStyle(cache);
            QCoreApplication::processEvents();  // the window's repaint on the screen
            QCOMPARE(cache->Reused() - reused + cache->Drawn() - drawn, 1L);
            QCOMPARE(cache->Reused() > reused, c.reused);
            const QImage kept = window->grab().toImage();
            window->setStyle(plain);
            QCoreApplication::processEvents();
            QCOMPARE(window->grab().toImage(), kept);
        }
    }

    void LineTextShowsConvertedAndTypingGoesOutOnline() {
        TCall call;
        QVERIFY(call.relay.Ok() && call.peer >= 0);
        QVERIFY(call.core->OpenPort("COM1:9600,N,8,1", false, false, true));
        QCOMPARE(call.core->State(), CommState::Online);

        static const char kLine[] = "Welcome\r\nPass\x07word\x80\xff\0!\rnext";
        const std::string line(kLine, sizeof kLine - 1);
        QCOMPARE(::write(call.peer, line.data(), line.size()), ssize_t(line.size()));
        const QString shown = QStringLiteral("Welcome\nPass^Gword..!\nnext");
        TTerminalPane* pane = call.window->Pane();
        QVERIFY2(call.Run({
                     [&] { return pane->toPlainText() == shown; },
                     [&] {
                         QTest::keyClicks(pane, "hi");
                         QTest::keyClick(pane, Qt::Key_Return);
                         return true;
                     },
                     [&] {
                         call.Drain();
                         return call.atPeer.size() >= 3;
                     },
                     Pause(100),
                 }),
                 qPrintable(pane->toPlainText() + "|" + QString::fromStdString(call.atPeer)));
        call.Drain();
        QCOMPARE(call.atPeer, std::string("hi\r"));
        // The pane shows only what the line sends, not the keys.
        QCOMPARE(pane->toPlainText(), shown);
    }

    void TypingWhileTheModemIsBeingSetUpSendsNothing() {
        TCall call;
        QVERIFY(call.relay.Ok() && call.peer >= 0);
        call.settings.WriteString(Setting::ModemInitString, "ATZ|");
        QVERIFY(call.core->OpenPort("COM1:9600,N,8,1", false, false, false));
        QVERIFY(call.core->State() != CommState::Online);
        QVERIFY(call.Run({
            [&] {
                QTest::keyClicks(call.window->Pane(), "xyz");
                return true;
            },
            Pause(300),
        }));
        call.Drain();
        QCOMPARE(call.atPeer, std::string("ATZ\r"));
    }

    void CallClosingClosesTheWindowAndWritesTheLog() {
        TCall call;
        QVERIFY(call.core->OpenPort("COM1:9600,N,8,1", false, false, true));
        QPointer<TCallWindow> window = call.window;
        QCOMPARE(::write(call.peer, "login: ", 7), ssize_t(7));
        QVERIFY(call.Run({[&] { return window->Pane()->toPlainText() == "login: "; }}));
        QTRY_VERIFY(!window);
        std::ifstream log(call.dir.File("modem.log"));
        std::string text((std::istreambuf_iterator<char>(log)), {});
        QCOMPARE(text, std::string("login: "));
    }

    void CancelStopsADownloadInProgress() {
        const std::string sz = TPtyPeer::FindProgram("sz");
        if (sz.empty()) QSKIP("lrzsz's sz is not installed");
        TCall call(11520);  // 115,200 bit/s
        QVERIFY(call.relay.Ok());
        {
            std::mt19937 random(7);
            std::ofstream out(call.dir.File("long.bin"), std::ios::binary);
            for (int i = 0; i < 256 * 1024; ++i)
                out.put(char(random()));
        }
        const QString in = QString::fromStdString(call.dir.Path() + "/in");
        QVERIFY(QDir().mkpath(in));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(in));
        QVERIFY(call.core->OpenPort("COM1:115200,N,8,1", false, false, true));
        TPtyPeer sender;
        QVERIFY(sender.Start({sz, "-q", "long.bin"}, call.relay.SlaveB().c_str(), call.dir.Path()));
        QCOMPARE(call.core->StartFileTransfer(false, kZmodem, std::nullopt), 0);

        TTransferWnd* strip = call.window->Transfer();
        TTransferRunner& runner = call.core->Runner();
        auto* bar = strip->findChild<QProgressBar*>(QStringLiteral("TransferBar"));
        auto* figures = strip->findChild<QLabel*>(QStringLiteral("TransferFigures"));
        QString titleDuring, figuresDuring, titleAfter;
        bool barMoved = false, closeRefused = false, stripAfter = true;
        CommState stateAfter = CommState::Idle;
        const bool ran = call.Run(
            {
                [&] { return strip->isVisible() && runner.Status().byteCount > 24 * 1024; },
                Pause(2 * TTransferWnd::kRepaintMs),
                [&] {
                    titleDuring = call.window->windowTitle();
                    figuresDuring = figures->text();
                    barMoved = bar->maximum() > 0 && bar->value() > 0;
                    closeRefused = !call.window->close() && call.window->isVisible();
                    QDir().mkpath(TARNEL_BINARY_DIR "/screenshots");
                    call.area.grab().save(TARNEL_BINARY_DIR "/screenshots/callwindow-transfer.png");
                    QTest::mouseClick(strip->findChild<QPushButton*>(QStringLiteral("id2")),
                                      Qt::LeftButton);
                    return true;
                },
                [&] { return !call.core->transfers.empty(); },
                [&] {
                    titleAfter = call.window->windowTitle();
                    stripAfter = strip->isVisible();
                    stateAfter = call.core->State();
                    return true;
                },
            },
            30000);
        QDir::setCurrent(before);
        QVERIFY(ran);
        QVERIFY2(titleDuring.startsWith(QStringLiteral("Zmodem: receive")),
                 qPrintable(titleDuring));
        QVERIFY2(figuresDuring.startsWith(QStringLiteral("long.bin: ")), qPrintable(figuresDuring));
        QVERIFY2(figuresDuring.contains(QStringLiteral(" of 256.0 KiB, ")),
                 qPrintable(figuresDuring));
        QVERIFY2(figuresDuring.contains(QStringLiteral(" left")), qPrintable(figuresDuring));
        QVERIFY(barMoved);
        QVERIFY(closeRefused);  // the user cannot close the window while a file moves
        QCOMPARE(call.core->transfers, std::vector<bool>{false});
        QCOMPARE(runner.Result(), -847);
        QVERIFY(runner.Status().byteCount < 256 * 1024);
        QVERIFY(!stripAfter);
        QCOMPARE(titleAfter, QStringLiteral("Dialing Test"));
        QCOMPARE(stateAfter, CommState::Online);
        QVERIFY(sender.Wait(15000) >= 0);
    }

    // A long file operation of the call done aside: Qt's timers keep running meanwhile, the
    // core's posted task and due deadline do not (the waiting code's state must not change under
    // it); both run once the work is over.
    void WorkAsideServesTheWindowsButNotTheCore() {
        TSystemClock clock;
        TQtEventLoop loop(clock);
        QStringList ran;
        loop.Post([&] { ran << QStringLiteral("posted"); });
        loop.ArmDeadline(1, [&] { ran << QStringLiteral("deadline"); });
        std::atomic<int> ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(5);
        const bool served = RunAside(&loop, [&] {
            QElapsedTimer waited;
            waited.start();
            while (ticks < 3 && waited.elapsed() < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return ticks >= 3;
        });
        QVERIFY(served);
        QVERIFY2(ran.isEmpty(), qPrintable(ran.join(' ')));
        QTRY_COMPARE(ran.size(), 2);
        QVERIFY(ran.contains(QStringLiteral("posted")) && ran.contains(QStringLiteral("deadline")));
    }

    // A wait that wakes every millisecond with nothing for Qt to do: Qt is asked less and less
    // often, but never so seldom that an event waits past the longest gap (plus the machine's
    // slack), and a running timer is served at every frame.
    void QuietWaitsSpreadQtPassesButEventsStillArrive() {
        TSystemClock clock;
        TQtEventLoop loop(clock);
        QCoreApplication::processEvents();
        int passes = 0;
        auto* qt = QAbstractEventDispatcher::instance();
        auto counted = connect(qt, &QAbstractEventDispatcher::awake, this, [&] { ++passes; });
        auto waitFor = [&](int ms, const std::function<bool()>& done) {
            QElapsedTimer waited;
            waited.start();
            while (!done() && waited.elapsed() < ms) {
                loop.DispatchOne();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return waited.elapsed();
        };
        waitFor(600, [] { return false; });
        const int quietPasses = passes;
        // 600 ms at one pass a frame would be 37 passes.
        QVERIFY2(quietPasses > 0 && quietPasses <= 25, qPrintable(QString::number(quietPasses)));

        bool arrived = false;
        QTimer::singleShot(0, this, [&] { arrived = true; });
        const qint64 late = waitFor(5000, [&] { return arrived; });
        QVERIFY(arrived);
        QVERIFY2(late < TQtEventLoop::kQtIdlePassMs + 200, qPrintable(QString::number(late)));

        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(TQtEventLoop::kQtPassMs);
        passes = 0;
        waitFor(600, [] { return false; });
        disconnect(counted);
        // Served at every frame: well over what the longest gap would allow (12).
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CallWindowTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "callwindow_test.moc"
