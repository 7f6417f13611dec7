// The call's window during a fast download, as figures measured in one run.
//
// sz sends a random file (default 16 MiB) over an unpaced pseudo-terminal relay to the core's
// terminal window, which runs the ZMODEM receive on Qt's event loop (TQtEventLoop) as the program
// does. A Qt timer asks to fire every 10 ms meanwhile; its lateness (the time between two ticks
// beyond 10 ms) says how well the windows are served during the transfer (the goal is at most
// 50 ms at the 99th percentile). The same download runs once with the call window showing its
// progress strip and once with no window at all: the time ratio is what the display costs.
//
// usage: bench_callwindow [MiB]
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "app/win/qteventloop.h"
#include "exchange/callowner.h"
#include "exchange/terminalwindow.h"
#include "exchange/win/callview.h"
#include "exchange/win/callwindow.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "support/ptypeer.h"
#include "support/ptyrelay.h"
#include "support/tempdir.h"

using namespace tarnel;
using namespace tarnel::test;

namespace {

constexpr int kZmodem = 7;
constexpr int kTickMs = 10;

class TOwner final : public ICallOwner {
  public:
    bool CallResultNotify(TModemWindow&, CallResult, TLetterHandle*,
                          std::unique_ptr<TLetter>) override {
        return true;
    }
    void CallFinished(TModemWindow&) override {}
    void CallFaultNotify(TModemWindow&, const TCallFault&) override {}
    int LastFilingError() const override { return 0; }
};

class TTerminal final : public TTerminalWindow {
  public:
    using TTerminalWindow::TTerminalWindow;
    void TransferFinished(bool ok) override {
        done = true;
        success = ok;
        TTerminalWindow::TransferFinished(ok);
    }
    bool done = false, success = false;
};

struct TResult {
    bool ok = false;
    double seconds = 0;
    std::vector<double> late;  // ms beyond the tick, one per tick
};

TResult Download(const std::string& src, bool withWindow) {
    TResult r;
    TTempDir dir;
    TPtyRelay relay;
    if (!relay.Ok()) return r;
    TSystemClock clock;
    TQtEventLoop loop(clock);
    TSettings settings{TProfile(dir.File("t.ini"))};
    settings.Profile().WriteString("Ports", "COM1", relay.SlaveA());
    TCallContext ctx;
    ctx.loop = &loop;
    ctx.clock = &clock;
    ctx.settings = &settings;
    ctx.dataDirectory = dir.Path();
    TOwner owner;
    QMdiArea area;
    std::unique_ptr<TTerminal> core;
    std::unique_ptr<IModemView> view;
    if (withWindow) {
        area.resize(640, 420);
        auto* w = new TCallWindow(QStringLiteral("Dialing Bench"), [&] { return core.get(); });
        area.addSubWindow(w);
        w->show();
        area.show();
        view = std::make_unique<TCallView>(*w);
    } else {
        view = std::make_unique<TNullModemView>();
    }
    core = std::make_unique<TTerminal>(ctx, *view, &owner, true);
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir.Path()));
    if (!core->OpenPort("COM1:115200,N,8,1", false, false, true)) return r;
    TPtyPeer sender;
#ifdef TARNEL_PTYDRAIN
    sender.SetPreload(TARNEL_PTYDRAIN);
#endif
    if (!sender.Start({"sz", "-q", "-b", src}, relay.SlaveB().c_str(), ".")) return r;
    QElapsedTimer total, tick;
    total.start();
    tick.start();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        r.late.push_back(std::max<double>(0, tick.nsecsElapsed() / 1e6 - kTickMs));
        tick.restart();
        if (core->done && !core->Closed()) core->CloseWindow();
    });
    timer.start(kTickMs);
    if (core->StartFileTransfer(false, kZmodem, std::nullopt) != 0) return r;
    while (!core->Closed() && total.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    r.seconds = total.nsecsElapsed() / 1e9;
    r.ok = core->success;
    sender.Wait(10000);
    QDir::setCurrent(before);
    return r;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int mib = argc > 1 ? std::atoi(argv[1]) : 16;
    if (TPtyPeer::FindProgram("sz").empty()) {
        std::fprintf(stderr, "lrzsz's sz is not installed\n");
        return 1;
    }
    TTempDir src;
    const std::string file = src.File("big.bin");
    {
        std::mt19937 random(11);
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (int m = 0; m < mib; ++m) {
            for (char& c : block)
                c = char(random());
            out.write(block.data(), std::streamsize(block.size()));
        }
    }
    TResult bare = Download(file, false);
    TResult shown = Download(file, true);
    std::printf("unpaced %d MiB ZMODEM download into the core's terminal window on Qt's loop\n",
                mib);
    for (const auto* r : {&bare, &shown})
        std::printf(
            "  %-16s %s %6.2f s, 10 ms timer late by p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu "
            "ticks)\n",
            r == &bare ? "no window:" : "call window:", r->ok ? "ok    " : "FAILED", r->seconds,
            Percentile(r->late, 0.5), Percentile(r->late, 0.99), Percentile(r->late, 1.0),
            r->late.size());
    if (bare.seconds > 0)
        std::printf("  time ratio window / no window: %.3f\n", shown.seconds / bare.seconds);
    std::printf("  goal: p99 lateness with the window at most 50 ms: %s\n",
                Percentile(shown.late, 0.99) <= 50 ? "met" : "NOT met");
    return bare.ok && shown.ok ? 0 : 1;
}
