#include "tools/tarnel/call_common.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "exchange/callcontext.h"
#include "exchange/fileexchangeframe.h"
#include "exchange/mailexchange.h"
#include "exchange/modemview.h"
#include "platform/clock.h"
#include "platform/datapaths.h"
#include "platform/messagebox.h"
#include "platform/settings.h"
#include "platform/simpleeventloop.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "store/letterstreamables.h"
#include "tools/tarnel/commands.h"

namespace tarnel::tool {
namespace {

std::atomic<bool> gInterrupted{false};

void OnSignal(int) {
    gInterrupted = true;
}

// One line per call: its caption when it starts, and each caption the script sets.
class TProgressView final : public IModemView {
  public:
    explicit TProgressView(bool quiet) : quiet_(quiet) {}
    std::string Caption() const override { return caption_; }
    void SetCaption(std::string_view caption) override {
        if (caption == caption_) return;
        caption_ = caption;
        if (!quiet_) std::fprintf(stderr, "%s\n", caption_.c_str());
    }
    void AppendText(std::string_view) override {}
    void Destroy() override {}

  private:
    std::string caption_;
    bool quiet_;
};

constexpr uint32_t kSignalCheckMs = 100;

}  // namespace

int ParseCallOptions(int argc, char** argv, const char* usage, CallOptions& out,
                     std::vector<std::string>& rest) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s", usage);
            return -1;
        }
        if (a == "--profile" && i + 1 < argc) {
            out.profile = argv[++i];
        } else if (a == "--quiet" || a == "-q") {
            out.quiet = true;
        } else if (a.starts_with("-") && a != "-") {
            std::fprintf(stderr, "%s: unknown option '%s'\n%s", argv[0], argv[i], usage);
            return 2;
        } else {
            rest.emplace_back(a);
        }
    }
    return 0;
}

int RunCalls(const CallOptions& options, const std::function<bool(TMailExchange&)>& start,
             const char* nothingMessage) {
    RegisterPostOfficeStreamables();
    RegisterLetterStreamables();
    TStderrMessageBox stderrBox;
    TSilentMessageBox silent;
    const std::string dataDir = CurrentDirectory();
    TDataPaths paths = TDataPaths::In(dataDir);

    TPasswordVault vault;
    TIdxCollTInfoServ postOffice;
    LoadPostOffice(postOffice, paths.postOffice, &vault, &stderrBox);
    TIdxCollTPerson book;
    LoadAddressBook(book, paths.addressBook, &postOffice, &stderrBox);
    TMailRefs refs(&postOffice, &book, &vault);
    TSettings settings{TProfile(ResolveProfilePath(options.profile))};

    TSimpleEventLoop loop(SystemClock());
    TCallContext ctx;
    ctx.loop = &loop;
    ctx.clock = &SystemClock();
    // Unattended: calls show no message at all.
    ctx.box = &silent;
    ctx.settings = &settings;
    ctx.dataDirectory = dataDir;
    ctx.refs = &refs;
    ctx.unattendedReport = [](std::string_view text) {
        std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    };

    TFileExchangeFrame frame(dataDir, refs, &stderrBox);
    if (TDesk::OpenResult r = frame.Load(); r != TDesk::OpenResult::Opened) {
        std::fprintf(stderr, "%s\n", frame.Desk().Lock().RefusalMessage().c_str());
        return r == TDesk::OpenResult::InUse ? kExitInUse : 1;
    }
    frame.SetViewFactory([&](std::string_view) -> std::unique_ptr<IModemView> {
        return std::make_unique<TProgressView>(options.quiet);
    });
    TMailExchange manager(ctx, frame, nullptr);
    frame.SetBusyListener([&](bool busy) {
        if (!busy) loop.Post([&] { loop.Stop(); });
    });

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::function<void()> watch = [&] {
        if (gInterrupted.exchange(false)) manager.AbortRequest(nullptr);
        if (manager.Busy()) loop.ArmDeadline(kSignalCheckMs, watch);
    };

    if (!start(manager)) {
        std::fprintf(stderr, "%s\n", nothingMessage);
        return 1;
    }
    if (manager.Busy()) {
        loop.ArmDeadline(kSignalCheckMs, watch);
        loop.Run();
    }
    if (!options.quiet)
        std::fprintf(stderr, "%d letter(s) received, %d delivered, %d call(s) failed\n",
                     manager.FiledCount(), manager.DeliveredCount(), manager.FailedCalls());
    return manager.FailedCalls() == 0 ? 0 : 1;
}

}  // namespace tarnel::tool
