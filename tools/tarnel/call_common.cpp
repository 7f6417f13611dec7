/*
 * Runs mail calls without a user at the screen and turns their outcome into an exit status.
 * RunCalls loads the post office, address book and boxes, hands them to the call manager by
 * pointer and reference, and lets `start` begin a run. An event loop then turns until the manager
 * reports that it is idle. Signals only set a flag, which a timer on that loop reads and passes on
 * as an abort request. When the loop has ended, the faults the manager collected decide the
 * status.
 */
#include "tools/tarnel/call_common.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "exchange/callcontext.h"
#include "exchange/callfault.h"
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
#include "tools/tarnel/deskcommand.h"

namespace tarnel::tool {
namespace {

// The only state shared between the signal handler and the loop. It is global because a handler
// gets no argument through which to reach the manager.
std::atomic<bool> gInterrupted{false};

void OnSignal(int) {
    // Few calls are allowed inside a signal handler, so it only sets the flag; `watch` in RunCalls
    // makes the abort request later, from the loop.
    gInterrupted = true;
}

// One line per call: its caption when it starts, and each caption the script sets.
class TProgressView final : public IModemView {
  public:
    explicit TProgressView(bool quiet) : quiet_(quiet) {}
    std::string Caption() const override { return caption_; }
    void SetCaption(std::string_view caption) override {
        // A caption set again unchanged prints no second line. The caption is stored even when
        // quiet, so Caption() answers the same either way.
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

// How long a signal may wait, in milliseconds, before the running loop looks at the flag.
constexpr uint32_t kSignalCheckMs = 100;

// The exit status of a run that started: the gravest of its faults (a letter's bytes at risk
// first), else 1 for a call that failed or ended early.
int ExitStatusOf(const TMailExchange& manager) {
    auto any = [&](std::initializer_list<CallFaultKind> kinds) {
        for (const TCallFault& f : manager.Faults())
            for (CallFaultKind k : kinds)
                if (f.kind == k) return true;
        return false;
    };
    // The order of these tests is the order of gravity. A run with both a PortInUse and a
    // WriteFailed fault answers kExitWriteFailed, whichever came first.
    if (any({CallFaultKind::WriteFailed})) return kExitWriteFailed;
    if (any({CallFaultKind::TransferFailed, CallFaultKind::NotReceived}))
        return kExitTransferFailed;
    if (any({CallFaultKind::PortInUse})) return kExitPortInUse;
    // Faults of the remaining kinds count as well, so the status is 1 even when no call is counted
    // as failed.
    if (manager.FailedCalls() > 0 || !manager.Faults().empty()) return 1;
    return 0;
}

}  // namespace

// The last paragraph states the order of the tests in ExitStatusOf; a change to one needs the same
// change in the other.
const char* const kCallStatusHelp =
    "\n"
    "Exit status:\n"
    "  0  every call ended normally and every letter was filed or delivered\n"
    "  1  a call failed or ended early, a letter went back to the Out Box undelivered, or there\n"
    "     was nothing to call\n"
    "  2  bad usage\n"
    "  3  the data directory is in use by the program or another command (nothing changed)\n"
    "  4  a box's file was found damaged: the letters that still read stay in it, and the\n"
    "     bytes that do not are kept in a side file next to it, which is named\n"
    "  5  the port is in use by another program\n"
    "  6  a write failed (a full disk): a letter that could not be filed is kept under the name\n"
    "     printed\n"
    "  7  a transfer failed or a letter was not received\n"
    "When several apply, 6 goes before 7, 7 before 5, 5 before 4 and 4 before 1. Each fault is\n"
    "printed on standard error as it happens.\n";

int ParseCallOptions(int argc, char** argv, const char* usage, CallOptions& out,
                     std::vector<std::string>& rest) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s%s", usage, kCallStatusHelp);
            return -1;
        }
        // As the last argument, --profile has no value and ends as an unknown option. A lone "-"
        // is no option and goes to `rest`, whose length is not checked here.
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

    // The post office is loaded first because the address book is loaded against it, and `refs`
    // points to all three objects. They are locals declared ahead of the frame and the manager, so
    // they outlive both.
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
        // A string_view need not end in a zero byte, so the length is passed as the precision.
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
        // Stop is posted, not called at once, so the code that reported the idle state returns
        // before the loop ends.
        if (!busy) loop.Post([&] { loop.Stop(); });
    });

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    // By default either signal would end the process in the middle of a call. With the handler
    // both lead to an abort request and the normal way out, with its report and status.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A std::function, so that the lambda can name itself when it sets the next deadline. The
    // exchange clears the flag as it reads it: one Ctrl-C gives one request, and a later one gives
    // another. Once the manager is idle no new deadline is set.
    std::function<void()> watch = [&] {
        if (gInterrupted.exchange(false)) manager.AbortRequest(nullptr);
        if (manager.Busy()) loop.ArmDeadline(kSignalCheckMs, watch);
    };

    if (!start(manager)) {
        std::fprintf(stderr, "%s\n", nothingMessage);
        // Even with nothing to call, the boxes have been loaded, so the desk still goes through
        // ReportKeptBytes, here with status 1.
        return ReportKeptBytes(frame.Desk(), 1);
    }
    // A run that is already over when `start` returns needs no loop and goes straight to the
    // summary.
    if (manager.Busy()) {
        loop.ArmDeadline(kSignalCheckMs, watch);
        loop.Run();
    }
    if (!options.quiet)
        std::fprintf(stderr, "%d letter(s) received, %d delivered, %d call(s) failed\n",
                     manager.FiledCount(), manager.DeliveredCount(), manager.FailedCalls());
    return ReportKeptBytes(frame.Desk(), ExitStatusOf(manager), manager.KeptBytesReported());
}

}  // namespace tarnel::tool
