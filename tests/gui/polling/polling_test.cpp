// The program's idle action reaches the call manager's poll check: with a fetch from the default
// service due every minute, nothing happens while the minute of the tick count stays the same,
// and the first idle moment of a new minute runs the check (the due time moves on; with no
// service to call, no call starts).
#include <unistd.h>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>
#include <cstdlib>

#include "app/win/mailapp.h"
#include "exchange/mailexchange.h"
#include "platform/settings.h"
#include "tests/support/fakeclock.h"
#include "tests/support/tempdir.h"

using namespace tarnel;

class PollingTest : public QObject {
    Q_OBJECT
  public:
    PollingTest(TMailApp& app, test::TFakeClock& clock) : app_(app), clock_(clock) {}

  private slots:
    void IdleTickRunsThePollCheck() {
        TMailExchange* exchange = app_.Exchange();
        QVERIFY(exchange);
        app_.Settings().WriteInt(Setting::PollFetchDefault, 1);
        exchange->ReadPollSettings(clock_.Now());
        const uint32_t due = clock_.Now() + 60;
        QCOMPARE(exchange->Schedule().NextDefault(), due);

        IdleAWhile();
        clock_.Advance(59 * 1000);
        IdleAWhile();
        QCOMPARE(exchange->Schedule().NextDefault(), due);

        clock_.Advance(1000);
        IdleAWhile();
        QCOMPARE(exchange->Schedule().NextDefault(), due + 60);
        QVERIFY(!exchange->Busy());
    }

  private:
    // Lets the event loop run and wait (the idle action runs whenever it is about to wait).
    static void IdleAWhile() {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }

    TMailApp& app_;
    test::TFakeClock& clock_;
};

int main(int argc, char** argv) {
    test::TTempDir config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    if (::chdir(config.Path().c_str()) != 0) return 1;
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    TMailApp app(appArgc, appArgv);
    // The tick count starts at minute 0, where no idle action is due.
    test::TFakeClock clock(0, 1700000000u);
    app.UseClock(clock);
    app.Start();
    PollingTest t(app, clock);
    return QTest::qExec(&t, argc, argv);
}

#include "polling_test.moc"
