/*
 * Turns a command line into options and runs one file transfer over a serial line from start to
 * end. ParseTransferOptions checks and stores the arguments; RunTransfer opens the port, joins it
 * to an event loop, a host for the captions and a runner, and then blocks in the loop. Two calls
 * lead back into these objects: the port's Idle delivers waiting events and a pending cancel, and
 * the host's TransferFinished records the outcome and stops the loop. The interrupt flag is the
 * one piece of changing state kept outside them.
 */
#include "tools/tarnel/transfer_common.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpp_all/commerror.h"
#include "cpp_all/commlink.h"
#include "cpp_all/transferhost.h"
#include "cpp_all/transferrunner.h"
#include "cpp_all/wincommport.h"
#include "cpp_all/xferengine.h"
#include "cpp_all/xferresult.h"
#include "platform/portcheck.h"
#include "platform/profile.h"
#include "platform/simpleeventloop.h"

namespace tarnel::tool {
namespace {

constexpr uint16_t kRxQueue = 16384;
constexpr uint16_t kTxQueue = 4096;
// Like sz and sx, which are handed a line that was open all along: a receiver started before us
// has already asked for the first block, and that request is kept when we send (the engines drop
// whatever else waits). A receiver needs nothing a sender said before it was there: a kept
// ZRQINIT would be answered twice, and the sender's second ZSINIT and ZFILE then arrive in the
// middle of the file.
TWinCommPort::Pending PendingFor(bool sending) {
    return sending ? TWinCommPort::Pending::Keep : TWinCommPort::Pending::Discard;
}

// The handler only sets this flag. TToolPort::Idle acts on it later, in ordinary code, where
// calling the runner is allowed.
volatile sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) {
    gInterrupted = 1;
}

void Usage(FILE* out, bool receiving) {
    if (receiving)
        std::fprintf(
            out,
            "usage: tarnel receive --protocol {xmodem|ymodem|zmodem|kermit|ascii} --port DEVICE "
            "[--baud N] [--parity P] [--kermit-packet N] [--kermit-window N] [--kermit-stream] "
            "[--kermit-prefix all|minimal] [--binary] [--overwrite] [--log] [FILE]\n\n"
            "Receives files into the current directory. YMODEM, ZMODEM and Kermit take the "
            "names the sender gives\n(their last component); XMODEM and ASCII write FILE. Line "
            "ends become CR LF\nunless --binary is given. A symbolic link is never followed, and "
            "an existing file is\nreplaced only with --overwrite (otherwise the transfer fails "
            "and the file is left as it was).\n");
    else
        std::fprintf(
            out,
            "usage: tarnel send --protocol {xmodem|ymodem|zmodem|kermit|ascii} --port DEVICE "
            "[--baud N] [--parity P] [--kermit-packet N] [--kermit-window N] [--kermit-stream] "
            "[--kermit-prefix all|minimal] [--log] FILE...\n\n"
            "Sends the files (names may hold wildcards). XMODEM sends the first file "
            "only.\n");
    std::fprintf(
        out,
        "\n--port takes a device path or COMn (mapped through the \"Ports\" section of "
        "the profile).\n--baud sets the line speed (default 115200); --parity {e|o|m|s} makes it a "
        "7-bit line\nwith that parity (for Kermit peers that use parity; on an 8-bit line Kermit "
        "also "
        "finds it\nby itself); --kermit-packet sets Kermit's longest packet (10-9024, default what "
        "the line\ncarries in two seconds); --kermit-window offers Kermit's sliding window of N "
        "packets (1-31,\ndefault 1: each packet waits for its acknowledgement); --kermit-stream "
        "offers streaming\n(no acknowledgements at all: only for a line that loses nothing, "
        "such as a pseudo-terminal\nor a network link); both are used only when the peer "
        "offers them too; --kermit-prefix minimal\nsends control characters bare except NUL, "
        "SOH, LF, CR, Ctrl-D, Ctrl-U, 255 and (with XON/XOFF\nflow control) XON and XOFF "
        "(default all: every one prefixed; minimal only for a link that\ncarries every byte); "
        "--log prints the protocol's log lines.\nCtrl-C cancels the transfer.\n");
}

// A received file that could not be opened because something of its name is there already.
void ExplainRefusedFile(const std::string& offered) {
    // The name as offered is tried first and its last component second: "docs/a.txt" leads to a
    // look at that path and then at "a.txt". lstat does not follow links, so a symbolic link is
    // found even when its target is gone. If neither name exists, nothing is printed.
    for (const std::string& name : {offered, TXferEngine::LastComponent(offered)}) {
        struct stat st {};
        if (name.empty() || ::lstat(name.c_str(), &st) != 0) continue;
        std::fprintf(
            stderr, "tarnel: %s exists and is left as it was (%s)\n", name.c_str(),
            S_ISLNK(st.st_mode) ? "a symbolic link is never followed" : "--overwrite replaces it");
        return;
    }
}

// Names match in any case. The -1 for an unknown name is what the parser tests for, so no real
// protocol code may be negative.
int ProtocolCode(const char* name) {
    if (strcasecmp(name, "xmodem") == 0) return Protocol::Xmodem;
    if (strcasecmp(name, "ymodem") == 0) return Protocol::Ymodem;
    if (strcasecmp(name, "ascii") == 0) return Protocol::Ascii;
    if (strcasecmp(name, "zmodem") == 0) return Protocol::Zmodem;
    if (strcasecmp(name, "kermit") == 0) return Protocol::Kermit;
    return -1;
}

const char* OpenFailureText(int code) {
    switch (code) {
        case CommError::BadDataBits:
            return "Specified byte size is invalid";
        case CommError::BadBaud:
            return "Specified Baud rate is unsupported";
        case CommError::InUse:
            return "The Port is in use by another application";
        case CommError::NoMemory:
            return "Out of memory";
        case CommError::NotAvailable:
            return "Invalid Port Name";
        default:
            return "The default parameters are in error";
    }
}

// The port of the tool: its Idle runs the loop's waiting events and turns Ctrl-C into Cancel.
class TToolPort final : public TWinCommPort {
  public:
    using TWinCommPort::TWinCommPort;
    // Both pointers start as null because the port is opened before the loop and the runner exist;
    // Idle has to work in that time too, and so tests them.
    IEventLoop* loop = nullptr;
    TTransferRunner* runner = nullptr;
    int Idle() override {
        // The flag stays set after a signal, so every later Idle calls Cancel again; Cancel has to
        // bear being repeated.
        if (gInterrupted && runner) runner->Cancel();
        if (loop) loop->DispatchOne();
        return 0;
    }
};

// Shows captions on standard error: one line updated in place on a terminal, otherwise a line
// per change at most once a second.
class TToolHost final : public ITransferHost {
  public:
    // Descriptor 2 is standard error, where the captions go; a redirected standard output does not
    // change how they are shown.
    explicit TToolHost(TSimpleEventLoop& loop) : loop_(loop), tty_(::isatty(2)) {}
    std::string Caption() const override { return caption_; }
    void SetCaption(std::string_view caption) override {
        // Stored before the throttling below, so Caption answers the latest text even when it was
        // not shown.
        caption_ = caption;
        uint32_t now = SystemClock().TickCount();
        bool progress = caption.ends_with(" bytes");
        // Only captions that end in " bytes" are held back, so a change of state shows at once. On
        // a terminal, after one shown at tick 5000, a progress caption at 5060 is dropped and one
        // at 5100 is shown; elsewhere the gap is 1000 ticks.
        if (progress && shown_ && TicksElapsed(last_, now) < (tty_ ? 100u : 1000u)) return;
        last_ = now;
        shown_ = true;
        if (caption.empty()) return;
        // On a terminal the carriage return goes back to the start of the line, and the escape
        // sequence erases what a longer caption before it left at the right.
        if (tty_)
            std::fprintf(stderr, "\r%.*s\033[K", static_cast<int>(caption.size()), caption.data());
        else
            std::fprintf(stderr, "%.*s\n", static_cast<int>(caption.size()), caption.data());
        // Remembers that the cursor stands at the end of an unfinished line, which happens only on
        // a terminal.
        dirty_ = tty_;
    }
    // The outcome is stored before the loop is stopped, because RunTransfer reads it once Run has
    // returned.
    void TransferFinished(bool ok) override {
        success = ok;
        finished = true;
        EndLine();
        loop_.Stop();
    }
    // Has to come before anything else is printed to standard error, or the text would run on
    // behind the caption. Calling it twice is harmless, since the first call clears the mark.
    void EndLine() {
        if (dirty_) std::fputc('\n', stderr);
        dirty_ = false;
    }
    bool finished = false;
    bool success = false;

  private:
    // Held by reference, so the loop has to outlive the host; RunTransfer declares it first.
    TSimpleEventLoop& loop_;
    bool tty_;
    std::string caption_;
    uint32_t last_ = 0;
    bool shown_ = false;
    bool dirty_ = false;
};

}  // namespace

// Answers 0 to go on, 2 for wrong usage, and -1 when help was asked for and printed, which RunSend
// and RunReceive turn into exit status 0. The options may be partly filled when the answer is not
// 0.
int ParseTransferOptions(int argc, char** argv, bool receiving, TransferOptions& out) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // Moves i on to the value, so that the loop does not take it for a file name afterwards.
        // The value is taken as it stands, even when it begins with a dash. A null answer means
        // that the message is already printed.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tarnel: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            Usage(stdout, receiving);
            return -1;
        } else if (a == "--protocol") {
            const char* v = value("--protocol");
            if (!v) return 2;
            out.protocol = ProtocolCode(v);
            if (out.protocol < 0) {
                std::fprintf(stderr, "tarnel: unknown protocol '%s'\n", v);
                return 2;
            }
        } else if (a == "--port") {
            const char* v = value("--port");
            if (!v) return 2;
            out.port = v;
        } else if (a == "--baud") {
            const char* v = value("--baud");
            if (!v) return 2;
            out.baud = std::strtol(v, nullptr, 10);
        } else if (a == "--parity") {
            const char* v = value("--parity");
            if (!v) return 2;
            out.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
            if (std::strchr("NEOMS", out.parity) == nullptr || v[1] != 0) {
                std::fprintf(stderr, "tarnel: unknown parity '%s'\n", v);
                return 2;
            }
        } else if (a == "--kermit-packet") {
            const char* v = value("--kermit-packet");
            if (!v) return 2;
            char* end = nullptr;
            long n = std::strtol(v, &end, 10);
            // "94x" leaves end at the x and is refused; an empty value passes the first test but
            // gives 0, which is below the minimum. The range check also makes the cast to int
            // below lossless.
            if (*end != 0 || n < 10 || n > 9024) {
                std::fprintf(stderr, "tarnel: --kermit-packet takes 10 to 9024, not '%s'\n", v);
                return 2;
            }
            out.kermitPacket = static_cast<int>(n);
        } else if (a == "--kermit-window") {
            const char* v = value("--kermit-window");
            if (!v) return 2;
            char* end = nullptr;
            long n = std::strtol(v, &end, 10);
            if (*end != 0 || n < 1 || n > 31) {
                std::fprintf(stderr, "tarnel: --kermit-window takes 1 to 31, not '%s'\n", v);
                return 2;
            }
            out.kermitWindow = static_cast<int>(n);
        } else if (a == "--kermit-stream") {
            out.kermitStream = true;
        } else if (a == "--kermit-prefix") {
            const char* v = value("--kermit-prefix");
            if (!v) return 2;
            if (std::strcmp(v, "all") != 0 && std::strcmp(v, "minimal") != 0) {
                std::fprintf(stderr, "tarnel: --kermit-prefix takes all or minimal, not '%s'\n", v);
                return 2;
            }
            out.kermitMinimalPrefix = std::strcmp(v, "minimal") == 0;
        } else if (a == "--binary" && receiving) {
            // A sender has no use for --binary and --overwrite: the receiving test fails for both,
            // and they end as unknown options.
            out.binary = true;
        } else if (a == "--overwrite" && receiving) {
            out.overwrite = true;
        } else if (a == "--log") {
            out.log = true;
        } else if (a.starts_with("-") && a.size() > 1) {
            std::fprintf(stderr, "tarnel: unknown option '%s'\n", argv[i]);
            Usage(stderr, receiving);
            return 2;
        } else {
            out.files.emplace_back(a);
        }
    }
    // A receiver takes one name at most, while a sender needs at least one.
    bool filesOk = receiving ? out.files.size() <= 1 : !out.files.empty();
    if (out.protocol < 0 || out.port.empty() || !filesOk) {
        Usage(stderr, receiving);
        return 2;
    }
    // With the three protocols named here the sender gives the file names; the others have nothing
    // to call the file unless the user says so.
    if (receiving && out.files.empty() && out.protocol != Protocol::Ymodem &&
        out.protocol != Protocol::Zmodem && out.protocol != Protocol::Kermit) {
        std::fprintf(stderr, "tarnel: %s needs the name of the file to write\n",
                     TXferStatus::ProtocolName(out.protocol));
        return 2;
    }
    return 0;
}

// Answers 0 only when the whole transfer succeeded and 1 for every failure, with the reason on
// standard error.
int RunTransfer(const TransferOptions& o, bool sending) {
    // Set up before the port is opened, so an interrupt during the opening is remembered and acted
    // on at the first Idle that has a runner. The flags stay zero, without SA_RESTART, so a
    // blocking call that a signal interrupts can return early.
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    std::unique_ptr<TToolPort> port;
    const char* p = o.port.c_str();
    // Port names count from 1 and indexes from 0, so COM3 becomes index 2. COM0, or a number above
    // kPorts, is not taken as a port name and goes to the other branch as a device path.
    if (strncasecmp(p, "COM", 3) == 0 && std::atoi(p + 3) >= 1 &&
        std::atoi(p + 3) <= TCommPort::kPorts) {
        TProfile profile;
        port = std::make_unique<TToolPort>(static_cast<uint16_t>(std::atoi(p + 3) - 1), kRxQueue,
                                           kTxQueue, &profile, SystemClock(), PendingFor(sending));
    } else {
        port = std::make_unique<TToolPort>(o.port, kRxQueue, kTxQueue, SystemClock(),
                                           PendingFor(sending));
    }
    // A constructor cannot return an error, so the result of opening the port is asked for here,
    // before anything is built on it.
    if (int16_t e = port->LastError(); e != 0) {
        // When the port check found a reason, that is the cause shown; otherwise the device name
        // has to do.
        std::string cause = port->OpenFailure().state != PortState::Free
                                ? DescribePortCheck(port->OpenFailure())
                                : port->Device();
        std::fprintf(stderr, "%d Cannot open port: %s: %s\n", e, OpenFailureText(e), cause.c_str());
        return 1;
    }
    TCommLink link(*port);
    // Any parity other than N makes a line of 7 data bits, with the parity bit in the place of the
    // eighth; N keeps 8.
    if (link.Settings()->Apply(static_cast<int32_t>(o.baud), o.parity, o.parity == 'N' ? 8 : 7,
                               1) != 0) {
        std::fprintf(stderr, "%d Cannot open port: %s\n", CommError::BadBaud,
                     OpenFailureText(CommError::BadBaud));
        return 1;
    }
    // The host refers to the loop, and the runner is built from both, so they are declared in this
    // order and destroyed in reverse. The port is older than all three and gets its pointers
    // afterwards.
    TSimpleEventLoop loop;
    TToolHost host(loop);
    TTransferRunner runner(loop, host);
    port->loop = &loop;
    port->runner = &runner;
    // The option is the reverse of the setting: --binary turns the conversion of line ends off.
    runner.SetNormaliseLineEnds(!o.binary);
    runner.SetReplaceExisting(o.overwrite);
    // Nothing follows the transfer on this line: no settling second after a clean close.
    runner.SetEndAtOnce(true);
    runner.SetKermitPacketLength(o.kermitPacket);
    runner.SetKermitWindow(o.kermitWindow);
    runner.SetKermitStreaming(o.kermitStream);
    runner.SetKermitMinimalPrefixing(o.kermitMinimalPrefix);
    if (o.log)
        runner.Status().SetLogSink([&host](const char* line) {
            // Ends a caption line still open on the terminal, so that the log line starts on a
            // line of its own.
            host.EndLine();
            std::fprintf(stderr, "%s\n", line);
        });
    std::string spec;
    for (const auto& f : o.files)
        spec += (spec.empty() ? "" : " ") + f;
    int rc = sending ? runner.Send(link, o.protocol, spec)
                     : runner.Receive(
                           link, o.protocol,
                           o.files.empty() ? std::nullopt : std::optional<std::string>(o.files[0]));
    // A non-zero code means that no transfer is under way, so nothing would come to stop the loop;
    // running it would wait for ever.
    if (rc != 0) {
        std::fprintf(stderr, "%d %s: cannot start the transfer\n", rc,
                     TXferStatus::ProtocolName(o.protocol));
        return 1;
    }
    // Blocks here until TransferFinished stops the loop.
    loop.Run();
    port->loop = nullptr;
    int result = runner.Result();
    // Both signs of success are required: the flag the host was given and a result of zero.
    if (host.success && result == 0) return 0;
    // The caption for a cancelled line is looked up under the code for a user's cancel, but the
    // number printed below stays the runner's own result.
    int shown = result == CommError::Cancelled ? XferResult::UserCancelled : result;
    std::string caption = TXferStatus::Caption(shown, TXferStatus::ProtocolName(o.protocol));
    // A code without a caption still gets a line that names the protocol.
    if (caption.empty()) caption = std::string(TXferStatus::ProtocolName(o.protocol)) + ": failed";
    std::fprintf(stderr, "%d %s\n", result, caption.c_str());
    // Only a receiver creates files, so only there can a name that exists already be the cause.
    if (!sending && result == XferResult::FileOpen) ExplainRefusedFile(runner.Status().fileName);
    return 1;
}

}  // namespace tarnel::tool
