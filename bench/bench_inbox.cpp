// Opening an In Box window over a 100,000-letter file, against the core reading the same file.
// Each figure is a ratio of two measurements taken in this run; every measurement runs in a fresh
// child process (best of three), so that memory freed by one does not flatter the next:
//
//   1. time to open the In Box window (its set-up reads the file and fills the list; then it is
//      shown normal and painted) / the core's ReadAll of the file into a plain vector of lines
//                                                                              target <= 2
//   2. resident memory growth of the open window / of the core's read          target <= 2
//
// The window runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise. Files live
// in $TMPDIR.
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QListWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/win/mainframe.h"
#include "app/win/mdiclient.h"
#include "app/win/windowstreamables.h"
#include "platform/tempfile.h"
#include "postoffice/mailrefs.h"
#include "store/letterfile.h"
#include "store/letterstreamables.h"
#include "store/win/inbox.h"
#include "support/vectorview.h"

using namespace tarnel;

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kLetters = 100000;

using test::TVectorView;

const TMailRefs kRefs;

TLetter MakeLetter(size_t i) {
    TLetter l;
    l.SetStatus(LetterStatus::Received);
    l.SetEntry(TAddress::kSender, "friend" + std::to_string(i % 97) + "@example.net",
               "Friend " + std::to_string(i % 97), nullptr, nullptr);
    l.SetSubject("Letter number " + std::to_string(i));
    l.SetText("Dear friend,\r\nthis is letter " + std::to_string(i) + ".\r\n");
    // A shuffled spread of dates over about three years, so that the listing has to sort.
    l.SetDate(780000000u + static_cast<uint32_t>((i * 2654435761u) % 100000000u) / 1000u * 1000u);
    return l;
}

void WriteFile(const std::string& path) {
    TBinOut os;
    for (size_t i = 0; i < kLetters; ++i) {
        os.WriteLong(0);
        MakeLetter(i).WriteFolder(os, kRefs);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(os.Bytes().data()), os.Size());
}

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Result {
    double seconds = 0;
    double setup = 0;  // of which the window's set-up (read and list)
    long grown = 0;
    size_t listed = 0;
};

Result CoreRead(const std::string& path) {
    Result r;
    long before = ResidentBytes();
    TLetterFile f("In Box", path, kRefs, nullptr);
    TVectorView view;
    f.SetView(&view);
    auto t0 = Clock::now();
    f.ReadAll();
    r.seconds = Seconds(t0, Clock::now());
    r.grown = ResidentBytes() - before;
    r.listed = view.lines.size();
    return r;
}

Result OpenWindow(const std::string& dir) {
    Result r;
    int argc = 1;
    char name[] = "bench_inbox";
    char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RegisterLetterStreamables();
    RegisterWindowStreamables();
    TFrameServices services;
    services.dataDirectory = dir;
    services.desktopFile = dir + "/_mail.dsk";
    services.refs = &kRefs;
    TMailMDIFrame frame(services);
    frame.resize(1000, 700);
    frame.show();
    QCoreApplication::processEvents();
    long before = ResidentBytes();
    auto t0 = Clock::now();
    frame.SetupWindow();
    r.setup = Seconds(t0, Clock::now());
    TInBox* in = frame.InBox();
    in->showNormal();
    frame.Client()->setActiveSubWindow(in);
    QCoreApplication::processEvents();
    in->List()->scrollToBottom();
    in->repaint();
    QCoreApplication::processEvents();
    r.seconds = Seconds(t0, Clock::now());
    r.grown = ResidentBytes() - before;
    r.listed = size_t(in->List()->count());
    return r;
}

// Runs `measure` in a child process and returns what it measured.
template <typename F>
Result InChild(F measure) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Result r = measure();
        ssize_t n = write(fds[1], &r, sizeof r);
        _exit(n == ssize_t(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    Result r;
    if (read(fds[0], &r, sizeof r) != ssize_t(sizeof r)) r = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return r;
}

template <typename F>
Result Best(F measure) {
    Result best;
    best.seconds = 1e30;
    best.grown = -1;
    for (int i = 0; i < 3; ++i) {
        Result r = InChild(measure);
        if (r.seconds < best.seconds) best.setup = r.setup;
        best.seconds = std::min(best.seconds, r.seconds);
        best.grown = best.grown < 0 ? r.grown : std::min(best.grown, r.grown);
        best.listed = r.listed;
    }
    return best;
}

}  // namespace

int main() {
    const std::string dir = TempDirectory() + "/tarnel-bench-inbox-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + TInBox::kFileName;
    // In children too, so that the parent holds no freed heap that a measuring child could reuse.
    // The read warms the page cache, so that both sides read from memory.
    InChild([&] {
        WriteFile(path);
        return CoreRead(path);
    });

    Result core = Best([&] { return CoreRead(path); });
    Result window = Best([&] { return OpenWindow(dir); });
    if (core.listed != kLetters || window.listed != kLetters) {
        std::printf("listed %zu letters in the core and %zu in the window, not %zu\n", core.listed,
                    window.listed, kLetters);
        std::filesystem::remove_all(dir);
        return 1;
    }
    std::printf(
        "1. open In Box window / core ReadAll, 100,000 letters: %.2f  (%.1f ms, of which "
        "set-up %.1f ms / %.1f ms; target <= 2)\n",
        window.seconds / core.seconds, window.seconds * 1e3, window.setup * 1e3,
        core.seconds * 1e3);
    std::printf("2. resident growth window / core: %.2f  (%.1f MiB / %.1f MiB; target <= 2)\n",
                double(window.grown) / double(core.grown), window.grown / 1048576.0,
                core.grown / 1048576.0);
    std::filesystem::remove_all(dir);
    return 0;
}
