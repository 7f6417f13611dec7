// bench_fetch: a whole fetch call against the simulated host (`tarnel host`) paced at 115,200
// bit/s: N letters of 20 KiB by ZMODEM (one download per letter, as the example script
// host-zmodem.scr does) and M letters by text capture (host-ascii.scr). The call manager runs in
// this process over a port that counts what it reads, so the benchmark sees the moment CONNECT
// arrives, every byte that crossed the line towards us and the moment of each Confirm (the
// letter filed in the In Box).
//
// Printed per style: the time from CONNECT to the last Confirm; the line-time floor (the bytes
// that crossed the line in that interval at 11,520 bytes/s); the fixed waits that the transfer
// rules prescribe in that interval, each named; the dead time (elapsed - floor - waits) as a share
// of the elapsed time; the whole-call time; and this process's CPU time over the interval as a
// share of it.
//
// usage: bench_fetch [ZMODEM-LETTERS [TEXT-LETTERS]]   (defaults 100 and 10)
// With BENCH_TRACE set in the environment, each Confirm's time and byte count go to standard
// error, which shows a letter that took longer than its neighbours.
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "cpp_all/asciiengine.h"
#include "cpp_all/wincommport.h"
#include "cpp_all/xferengine.h"
#include "exchange/callcontext.h"
#include "exchange/fileexchangeframe.h"
#include "exchange/mailexchange.h"
#include "exchange/modemview.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/simpleeventloop.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/infoserv.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "store/letterstreamables.h"
#include "support/ptypeer.h"
#include "support/tempdir.h"

namespace tarnel::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long kBitsPerSecond = 115200;
constexpr double kBytesPerSecond = kBitsPerSecond / 10.0;
constexpr size_t kLetterBytes = 20 * 1024;

double CpuSeconds() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// What the call saw of the line.
struct TLineStats {
    bool connected = false;
    Clock::time_point connect{};
    double connectCpu = 0;
    uint64_t bytesSinceConnect = 0;
    std::string before;  // what came before CONNECT (to find it)
    Clock::time_point lastConfirm{};
    double lastConfirmCpu = 0;
    uint64_t bytesAtLastConfirm = 0;
    int confirms = 0;
};

// The call's port: the real pseudo-terminal, counting the bytes read.
class TCountingPort final : public TWinCommPort {
  public:
    TCountingPort(uint16_t index, IEventLoop& loop, const TProfile* ports, IClock& clock,
                  TLineStats& stats)
        : TWinCommPort(index, 8192, 256, ports, clock), loop_(loop), stats_(stats) {}

    int Idle() override {
        loop_.DispatchOne();
        return 0;
    }
    int Read(uint8_t* buffer, int n) override {
        int got = TWinCommPort::Read(buffer, n);
        if (got <= 0) return got;
        if (stats_.connected) {
            stats_.bytesSinceConnect += static_cast<uint64_t>(got);
            return got;
        }
        stats_.before.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(got));
        size_t at = stats_.before.find("CONNECT");
        if (at != std::string::npos) {
            stats_.connected = true;
            stats_.connect = Clock::now();
            stats_.connectCpu = CpuSeconds();
            stats_.bytesSinceConnect = stats_.before.size() - at;
        }
        return got;
    }

  private:
    IEventLoop& loop_;
    TLineStats& stats_;
};

// The file frame, noting the time of every letter filed.
class TTimedFrame final : public IExchangeFrame {
  public:
    TTimedFrame(TFileExchangeFrame& files, TLineStats& stats, TSimpleEventLoop& loop)
        : files_(files), stats_(stats), loop_(loop) {}
    bool AddToInBox(std::unique_ptr<TLetter>& letter) override {
        bool ok = files_.AddToInBox(letter);
        stats_.lastConfirm = Clock::now();
        stats_.lastConfirmCpu = CpuSeconds();
        stats_.bytesAtLastConfirm = stats_.bytesSinceConnect;
        ++stats_.confirms;
        if (std::getenv("BENCH_TRACE"))
            std::fprintf(stderr, "confirm %d at %.3f s, %llu bytes\n", stats_.confirms,
                         Seconds(stats_.lastConfirm - stats_.connect),
                         static_cast<unsigned long long>(stats_.bytesSinceConnect));
        return ok;
    }
    bool AddToOutBox(std::unique_ptr<TLetter>& letter) override {
        return files_.AddToOutBox(letter);
    }
    bool AddToDesktop(std::unique_ptr<TLetter>& letter) override {
        return files_.AddToDesktop(letter);
    }
    void BundleChanged(TMailBundle&) override {}
    void BundleEmptied(TMailBundle&) override {}
    TLetterFile& OutBox() override { return files_.OutBox(); }
    size_t GatherBundle(TMailBundle& bundle, const std::function<bool(uint16_t)>& wanted,
                        const std::function<void()>& pump) override {
        return files_.GatherBundle(bundle, wanted, pump);
    }
    std::unique_ptr<IModemView> MakeCallView(std::string_view) override {
        return std::make_unique<TNullModemView>();
    }
    void BusyChanged(bool busy) override {
        if (!busy) loop_.Post([this] { loop_.Stop(); });
    }

  private:
    TFileExchangeFrame& files_;
    TLineStats& stats_;
    TSimpleEventLoop& loop_;
};

struct TStyle {
    const char* name;
    const char* script;
    int letters;
    // The fixed waits of one letter's transfer, with their names.
    std::vector<std::pair<const char*, double>> waits;
};

bool Run(const TStyle& style) {
    test::TTempDir tmp;
    ::setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    for (const char* d : {"data", "mailbox", "delivered", "config"})
        fs::create_directories(tmp / d);
    fs::copy_file(std::string(TARNEL_SOURCE_DIR) + "/examples/scripts/" + style.script,
                  tmp / ("data/" + std::string(style.script)));
    for (int i = 1; i <= style.letters; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "mailbox/mail%04d.txt", i);
        std::string text = "From: sender" + std::to_string(i) + "@example.org\nSubject: Letter " +
                           std::to_string(i) + " of the benchmark\n\n";
        for (int line = 0; text.size() < kLetterBytes; ++line) {
            std::string l = "Line " + std::to_string(line) +
                            " of a letter that is long enough to be worth fetching.";
            l.resize(std::min<size_t>(63, kLetterBytes - text.size() - 1), '.');
            text += l + "\n";
        }
        tmp.Write(name, text);
    }
    tmp.Write("data/tarnelmail.ini", "[Ports]\nCOM1=" + (tmp / "modem") + "\n");

    TIdxCollTInfoServ office;
    auto service = std::make_unique<TInfoServ>(style.name);
    service->SetText(TInfoServ::kScriptFile, style.script);
    service->SetText(TInfoServ::kMailAddress, "bench@example.org");
    service->SetText(TInfoServ::kUsername, "demo");
    service->SetText(TInfoServ::kPassword, "demo");
    service->SetText(TInfoServ::kPhone, "5551234");
    service->SetPort(0);
    office.Add(std::move(service));
    TPasswordVault vault;
    if (SavePostOffice(office, tmp / "data/postoffc.dat", vault, nullptr) != 0) return false;

    test::TPtyPeer host;
    std::string tool = std::string(TARNEL_BINARY_DIR) + "/tarnel";
    if (!host.Start({tool, "host", "--link", tmp / "modem", "--mailbox", tmp / "mailbox",
                     "--delivered", tmp / "delivered", "--speed", std::to_string(kBitsPerSecond)},
                    nullptr, tmp.Path(), tmp / "host.err"))
        return false;
    for (int i = 0; i < 300 && !fs::exists(tmp / "modem"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    TLineStats stats;
    TSimpleEventLoop loop(SystemClock());
    TSettings settings{TProfile(tmp / "data/tarnelmail.ini")};
    TMailRefs refs(&office, nullptr, &vault);
    TCallContext ctx;
    ctx.loop = &loop;
    ctx.clock = &SystemClock();
    ctx.settings = &settings;
    ctx.dataDirectory = tmp / "data";
    ctx.refs = &refs;
    ctx.portFactory = [&](int index) -> std::shared_ptr<TCommPort> {
        return std::make_shared<TCountingPort>(static_cast<uint16_t>(index), loop,
                                               &settings.Profile(), SystemClock(), stats);
    };
    TFileExchangeFrame files(tmp / "data", refs, nullptr);
    files.Load();
    TTimedFrame frame(files, stats, loop);
    TMailExchange manager(ctx, frame, nullptr);

    auto start = Clock::now();
    if (!manager.FetchFromAll(true, false)) {
        std::printf("%s: the call did not start\n", style.name);
        return false;
    }
    loop.Run();
    double whole = Seconds(Clock::now() - start);
    host.Kill(SIGTERM);
    host.Wait(5000);

    if (!stats.connected || stats.confirms != style.letters) {
        std::printf("%s: FAILED: %d of %d letters received (host log: %s)\n", style.name,
                    stats.confirms, style.letters, test::ReadFileBytes(tmp / "host.err").c_str());
        return false;
    }
    double elapsed = Seconds(stats.lastConfirm - stats.connect);
    double floor = static_cast<double>(stats.bytesAtLastConfirm) / kBytesPerSecond;
    double waits = 0;
    std::printf("%s: %d letters of %zu bytes, line paced at %ld bit/s\n", style.name, style.letters,
                kLetterBytes, kBitsPerSecond);
    std::printf("  CONNECT to last Confirm     %8.2f s\n", elapsed);
    std::printf("  line-time floor             %8.2f s  (%llu bytes / %.0f bytes/s)\n", floor,
                static_cast<unsigned long long>(stats.bytesAtLastConfirm), kBytesPerSecond);
    for (const auto& [name, seconds] : style.waits) {
        double total = seconds * style.letters;
        waits += total;
        std::printf("  prescribed: %-40s %8.2f s  (%d x %.3f s)\n", name, total, style.letters,
                    seconds);
    }
    double dead = elapsed - floor - waits;
    std::printf(
        "  dead time                   %8.2f s  = %.1f %% of the elapsed time (target <= 2 %%)\n",
        dead, 100.0 * dead / elapsed);
    std::printf("  whole call                  %8.2f s\n", whole);
    double cpu = stats.lastConfirmCpu - stats.connectCpu;
    std::printf(
        "  CPU of the fetching side    %8.2f s  = %.1f %% of the elapsed time (target <= 5 %%)\n",
        cpu, 100.0 * cpu / elapsed);
    std::fflush(stdout);
    return true;
}

}  // namespace
}  // namespace tarnel::bench

int main(int argc, char** argv) {
    using namespace tarnel;
    using namespace tarnel::bench;
    RegisterPostOfficeStreamables();
    RegisterLetterStreamables();
    int zmodemLetters = argc > 1 ? std::atoi(argv[1]) : 100;
    int textLetters = argc > 2 ? std::atoi(argv[2]) : 10;
    // The settle: a fixed second, then a read that must stay quiet for 55 ms.
    const double settle = (TXferEngine::kSettleMs + TXferEngine::kDrainPollMs) / 1000.0;
    bool ok = true;
    if (zmodemLetters > 0)
        ok &= Run({"ZMODEM",
                   "host-zmodem.scr",
                   zmodemLetters,
                   {{"settle at the end of each transfer", settle}}});
    if (textLetters > 0)
        ok &= Run({"Text capture",
                   "host-ascii.scr",
                   textLetters,
                   {{"quiet line that ends each capture", TAsciiEngine::kReceiveQuietMs / 1000.0},
                    {"settle at the end of each transfer", settle}}});
    return ok ? 0 : 1;
}
