// bench_program_calls: the program's calls against the command's, and the program's event loop
// during a long download.
//
// 1. The same fetch (the simulated host paced at 115,200 bit/s, N letters of 20 KiB by ZMODEM,
//    handed out again on every call) run by `tarnel fetch --all` and by `tarnelmail -fetchAll
//    -exit` on an offscreen display, one after the other in the same data directory, R times
//    in turn (the machine's load moves between runs). Printed: each pair's wall time and
//    processor time (user + system of the child) and their ratios program / command, then the
//    median ratios. With N = 0 the figures are what the program's start and end cost.
// 2. In this process, the program's application and frame on an offscreen display fetch one
//    letter of 16 MiB by ZMODEM from the host unpaced, while a 10 ms timer runs. Printed: how late
//    the timer fired (the median, the 99th percentile and the worst), and how many times it fired.
//
// usage: bench_program_calls [LETTERS [REPEATS]]   (default 10 letters, 3 repeats)
#include <sys/resource.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/win/mailapp.h"
#include "exchange/mailexchange.h"
#include "postoffice/streamables.h"
#include "support/ptypeer.h"
#include "support/serviceplace.h"

namespace tarnel::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kLetterBytes = 20 * 1024;
constexpr size_t kBigBytes = 16u << 20;

struct TRun {
    int status = -1;
    double wall = 0;
    double cpu = 0;
};

double ChildCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

class TPlace : public test::TServicePlace {
  public:
    explicit TPlace(const std::string& tool) : TServicePlace(tool) {
        Services({{"Zed", "host-zmodem.scr"}});
        ExampleScript("host-zmodem.scr");
        Settings();
    }

    void Letter(const std::string& name, size_t bytes) {
        std::string text = "From: bench@example\nSubject: " + name + "\n\n";
        while (text.size() < bytes)
            text += "A line of a letter for the benchmark, long enough to look like text.\n";
        Mailbox(name, text);
    }
    bool StartHost(std::vector<std::string> extra) {
        extra.push_back("--keep");
        return TServicePlace::StartHost(extra);
    }
    TRun Child(const std::vector<std::string>& args) {
        TRun run;
        test::TPtyPeer peer;
        double cpu = ChildCpu();
        auto start = Clock::now();
        if (!peer.Start(args, nullptr, Data(), Tmp() / "child.err")) return run;
        run.status = peer.Wait(600000);
        run.wall = std::chrono::duration<double>(Clock::now() - start).count();
        run.cpu = ChildCpu() - cpu;
        return run;
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int CompareRuns(const std::string& tool, const std::string& program, int letters, int repeats) {
    TPlace place(tool);
    for (int i = 0; i < letters; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "mail%04d.txt", i + 1);
        place.Letter(name, kLetterBytes);
    }
    if (!place.StartHost({"--speed", "115200"})) return 1;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string ini = place.Data("tarnelmail.ini");
    std::printf("fetch of %d letters of %zu KiB by ZMODEM at 115,200 bit/s, %d times in turn\n",
                letters, kLetterBytes / 1024, repeats);
    std::vector<double> wall, cpu;
    for (int r = 0; r < repeats; ++r) {
        TRun command = place.Child({tool, "fetch", "--profile", ini, "--quiet", "--all"});
        TRun app = place.Child({program, "-profile", ini, "-fetchAll", "-exit"});
        if (command.status != 0 || app.status != 0) {
            std::fprintf(stderr, "a fetch failed: tarnel fetch %d, tarnelmail %d\n", command.status,
                         app.status);
            return 1;
        }
        std::printf(
            "  tarnel fetch %6.2f s wall %5.2f s processor; tarnelmail -fetchAll %6.2f s wall "
            "%5.2f s processor; ratio %.3f wall, %.3f processor\n",
            command.wall, command.cpu, app.wall, app.cpu, app.wall / command.wall,
            app.cpu / command.cpu);
        wall.push_back(app.wall / command.wall);
        cpu.push_back(app.cpu / command.cpu);
    }
    place.StopHost();
    std::printf("  median ratio program / command: %.3f wall, %.3f processor\n", Median(wall),
                Median(cpu));
    return 0;
}

int Responsiveness(const std::string& tool, int argc, char** argv) {
    TPlace place(tool);
    place.Letter("mail0001.txt", kBigBytes);
    if (!place.StartHost({})) return 1;
    if (::chdir(place.Data().c_str()) != 0) return 1;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string ini = place.Data("tarnelmail.ini");
    int appArgc = 3;
    char* appArgv[] = {argv[0], const_cast<char*>("-profile"), ini.data(), nullptr};
    (void)argc;
    TMailApp app(appArgc, appArgv);
    if (!app.Start()) return 1;

    std::vector<double> late;
    QElapsedTimer clock;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    qint64 last = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        qint64 now = clock.nsecsElapsed();
        if (last != 0) late.push_back((now - last) / 1e6 - 10.0);
        last = now;
    });
    auto start = Clock::now();
    clock.start();
    timer.start(10);
    if (!app.Exchange()->FetchFromAll(true, false)) return 1;
    while (app.Exchange()->Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    timer.stop();
    if (late.empty() || app.Exchange()->FiledCount() != 1) {
        std::fprintf(stderr, "the download did not arrive (%d filed)\n",
                     app.Exchange()->FiledCount());
        return 1;
    }
    std::sort(late.begin(), late.end());
    auto at = [&](double q) { return late[std::min(late.size() - 1, size_t(q * late.size()))]; };
    std::printf(
        "16 MiB by ZMODEM, unpaced, in the program: %.2f s, a 10 ms timer fired %zu times\n", wall,
        late.size() + 1);
    std::printf("  lateness: median %.1f ms, 99th percentile %.1f ms, worst %.1f ms\n", at(0.5),
                at(0.99), late.back());
    return 0;
}

}  // namespace
}  // namespace tarnel::bench

int main(int argc, char** argv) {
    int letters = argc > 1 ? std::atoi(argv[1]) : 10;
    int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
    std::string tool = bin + "/tarnel", program = bin + "/tarnelmail";
    tarnel::RegisterPostOfficeStreamables();
    if (int rc = tarnel::bench::CompareRuns(tool, program, letters, repeats); rc != 0) return rc;
    return tarnel::bench::Responsiveness(tool, argc, argv);
}
