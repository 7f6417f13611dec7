/*
 * Makes a TCP or telnet connection look like a serial port with a modem on it: written bytes are
 * AT commands until a dial succeeds, and then go to the host. Apart from a background name lookup,
 * nothing proceeds by itself; dialling, sending, receiving and the "+++" escape advance when the
 * caller's calls reach Pump. The current mode_ decides what Pump does and how Write takes its
 * bytes. Echo, result codes and host data share rx_, outgoing bytes wait in tx_, and each has a
 * head index marking what is already consumed. A failed dial or lost connection goes through
 * HangUp before its result code is queued.
 */
#include "platform/virtualmodem.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"

namespace tarnel {

// A name lookup in progress: getaddrinfo_a keeps pointers to all of it until it is done.
struct TVirtualModemLookup {
    gaicb cb{};
    addrinfo hints{};
    std::string host, port;
};

namespace {

constexpr const char* kTcp = "tcp://";
constexpr const char* kTelnet = "telnet://";
constexpr const char* kTelnetPort = "23";
constexpr const char* kConnectResult = "CONNECT 115200";
constexpr size_t kMaxLine = 256;
// How much either direction holds before it stops taking more: received data the caller has not
// read yet (the rest waits in the kernel), and data for the host the network has not taken.
constexpr size_t kRxCap = 64 * 1024;
constexpr size_t kTxCap = 64 * 1024;
constexpr size_t kReadChunk = 16 * 1024;
constexpr uint32_t kResolveSliceMs = 10;

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "host:port", "[v6]:port", "host" (with `defaultPort`), into host and port.
void SplitHostPort(std::string text, const std::string& defaultPort, std::string& host,
                   std::string& port) {
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    port = defaultPort;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        // "[::1]:23" gives host "::1" and port "23". Without a closing bracket the rest of the
        // text is the host and the default port stays.
        host = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos && close + 1 < text.size() && text[close + 1] == ':')
            port = text.substr(close + 2);
        return;
    }
    // The last colon separates the port, so an IPv6 address has to be written in brackets. "host:"
    // gives an empty port rather than the default one.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        host = text;
    } else {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
}

}  // namespace

bool TVirtualModem::Names(const std::string& device) {
    return StartsWith(device, kTcp) || StartsWith(device, kTelnet);
}

std::optional<TVirtualModem::Target> TVirtualModem::ParseDevice(const std::string& device) {
    Target t;
    std::string rest;
    if (StartsWith(device, kTcp)) {
        rest = device.substr(std::strlen(kTcp));
    } else if (StartsWith(device, kTelnet)) {
        t.telnet = true;
        rest = device.substr(std::strlen(kTelnet));
    } else {
        return std::nullopt;
    }
    SplitHostPort(rest, t.telnet ? kTelnetPort : "", t.host, t.port);
    return t;
}

int TVirtualModem::Open(const std::string& device, std::unique_ptr<TComm>& out) {
    return Open(device, out, SystemClock());
}

int TVirtualModem::Open(const std::string& device, std::unique_ptr<TComm>& out, IClock& clock) {
    // Emptied first, so a failed open never leaves an earlier port in `out`. No connection is made
    // here; that waits for a dial command.
    out.reset();
    auto target = ParseDevice(device);
    if (!target) return BadId;
    out.reset(new TVirtualModem(*target, clock));
    return 0;
}

TVirtualModem::TVirtualModem(Target target, IClock& clock)
    : clock_(clock), device_(std::move(target)) {
    // Agrees with the speed in the CONNECT result; nothing is paced by it.
    state_.baudRate = 115200;
}

TVirtualModem::~TVirtualModem() {
    Close();
}

int TVirtualModem::Close() {
    if (!open_) return NotOpen;
    HangUp();
    open_ = false;
    return 0;
}

int TVirtualModem::GetState(TCommState& state) const {
    if (!open_) return NotOpen;
    state = state_;
    return 0;
}

int TVirtualModem::SetState(const TCommState& state) {
    if (!open_) return NotOpen;
    // Kept for the caller to read back; nothing on a network link depends on it.
    state_ = state;
    return 0;
}

// ---- the caller's side ----

void TVirtualModem::ToCaller(const std::string& text) {
    if (rxHead_ == rx_.size()) {
        rx_.clear();
        rxHead_ = 0;
    }
    // Echo and results are appended whatever the fill level; kRxCap only stops Receive.
    rx_ += text;
}

void TVirtualModem::Result(const char* text) {
    ToCaller(std::string("\r\n") + text + "\r\n");
}

int TVirtualModem::Read(uint8_t* buffer, int n) {
    if (!open_ || n <= 0) return 0;
    Pump();
    size_t take = std::min<size_t>(static_cast<size_t>(n), rx_.size() - rxHead_);
    std::memcpy(buffer, rx_.data() + rxHead_, take);
    rxHead_ += take;
    if (rxHead_ == rx_.size()) {
        rx_.clear();
        rxHead_ = 0;
    } else if (rxHead_ > kRxCap) {
        // Erasing moves the unread rest to the front, so it is put off until more than 64 KB has
        // been consumed.
        rx_.erase(0, rxHead_);
        rxHead_ = 0;
    }
    return static_cast<int>(take);
}

int TVirtualModem::Write(const uint8_t* bytes, int n) {
    if (!open_ || n <= 0) return 0;
    // Must come before the mode is examined: once the silence after "+++" is long enough, this
    // call switches to Escaped, and the bytes being written are then read as a command instead of
    // going to the host.
    Pump();
    switch (mode_) {
        case Mode::Command:
        case Mode::Escaped:
            for (int i = 0; i < n; ++i)
                CommandByte(bytes[i]);
            return n;
        case Mode::Resolving:
        case Mode::Connecting:
            // Any key abandons a dial in progress.
            HangUp();
            Result("NO CARRIER");
            return n;
        case Mode::Online:
            break;
    }
    size_t pending = tx_.size() - txHead_;
    // A full buffer takes nothing, and a nearly full one only part, so the caller has to offer the
    // remainder again.
    if (pending >= kTxCap) return 0;
    // The room is counted in bytes before encoding. Telnet may double some of them, so tx_ can end
    // up above kTxCap.
    size_t take = std::min(static_cast<size_t>(n), kTxCap - pending);
    uint32_t now = clock_.TickCount();
    // The first "+" counts only if the line was silent for kGuardMs before this call; the second
    // and third need no pause. A fourth "+" or another byte resets the count. Pump completes the
    // escape once silence follows.
    for (size_t i = 0; i < take; ++i) {
        // The escape's "+" signs go to the host as well, as on a modem; only the silence after
        // them makes them an escape.
        if (bytes[i] == '+' &&
            (pluses_ > 0 ? pluses_ < 3 : TicksElapsed(lastWrite_, now) >= kGuardMs))
            ++pluses_;
        else
            pluses_ = 0;
    }
    // Set after the loop, which measures the silence from the previous write.
    lastWrite_ = now;
    if (telnet_)
        telnet_->Encode(bytes, take, tx_);
    else
        tx_.append(reinterpret_cast<const char*>(bytes), take);
    SendPending();
    return static_cast<int>(take);
}

int TVirtualModem::TransmitChar(uint8_t c) {
    // A full transmit buffer gives -1 as well as a closed port.
    return Write(&c, 1) == 1 ? 0 : -1;
}

int TVirtualModem::Flush(int queue) {
    if (!open_) return -1;
    // Queue 1 is the input, and unread result codes go with it; another value drops the output.
    // Bytes the kernel has already taken are still sent.
    if (queue == 1) {
        rx_.clear();
        rxHead_ = 0;
    } else {
        tx_.clear();
        txHead_ = 0;
    }
    return 0;
}

uint16_t TVirtualModem::GetError(TCommQueues* queues) {
    if (open_) Pump();
    if (queues) {
        queues->inQueue = static_cast<uint32_t>(rx_.size() - rxHead_);
        queues->outQueue = OutQueue();
        queues->holding = queues->xoffSent = false;
    }
    return 0;
}

uint32_t TVirtualModem::OutQueue() const {
    return static_cast<uint32_t>(tx_.size() - txHead_);
}

uint16_t TVirtualModem::GetEvents(uint16_t mask) {
    if (open_) Pump();
    // These two bits describe the queues at this moment, so they come back on each call while the
    // condition lasts. EvRlsd is instead latched by Pump when the carrier changes.
    if (rx_.size() > rxHead_) events_ |= EvRxChar;
    if (OutQueue() == 0) events_ |= EvTxEmpty;
    uint16_t e = events_ & mask;
    // Bits outside the mask are cleared too, so a carrier change that was not asked for is not
    // reported later.
    events_ = 0;
    return e;
}

uint8_t TVirtualModem::ModemStatus() {
    if (!open_) return 0;
    Pump();
    return MsCts | MsDsr | (Connected() ? MsDcd : 0);
}

int TVirtualModem::EscapeFunction(Escape fn) {
    if (!open_) return -1;
    // Dropping DTR hangs up, as "&D2" makes a modem do.
    if (fn == Escape::ClrDtr && mode_ != Mode::Command) HangUp();
    return 0;
}

uint32_t TVirtualModem::NextTimer(uint32_t ms) const {
    uint32_t now = clock_.TickCount();
    // Returns 0 rather than wrapping when the span is over. With a 60-second dial limit and 59,500
    // ms gone, 500 ms are left, and a requested wait of 1000 ms shrinks to that.
    auto left = [&](uint32_t since, uint32_t span) {
        uint32_t gone = TicksElapsed(since, now);
        return gone >= span ? 0 : span - gone;
    };
    // The end of the guard time brings no socket event, so the wait must not outlast it.
    if (mode_ == Mode::Online && pluses_ == 3) ms = std::min(ms, left(lastWrite_, kGuardMs));
    // A running lookup has no descriptor to poll, so its state is checked every 10 ms.
    if (mode_ == Mode::Resolving) ms = std::min(ms, kResolveSliceMs);
    if (mode_ == Mode::Resolving || mode_ == Mode::Connecting)
        ms = std::min(ms, left(dialStart_, connectSeconds_ * 1000));
    return ms;
}

bool TVirtualModem::WaitInput(uint32_t ms) {
    if (!open_) return false;
    Pump();
    if (rx_.size() > rxHead_) return true;
    uint32_t wait = NextTimer(ms);
    // With fd left at -1, poll gets no descriptors and merely sleeps for the wait.
    pollfd p{-1, 0, 0};
    if (mode_ == Mode::Online && sock_ >= 0) {
        p.fd = sock_;
        // POLLOUT is added only while output is pending; an idle socket is nearly always writable
        // and would end each wait at once.
        p.events = static_cast<short>(POLLIN | (OutQueue() ? POLLOUT : 0));
    } else if (mode_ == Mode::Connecting) {
        p.fd = sock_;
        p.events = POLLOUT;
    }
    ::poll(p.fd >= 0 ? &p : nullptr, p.fd >= 0 ? 1 : 0, static_cast<int>(wait));
    Pump();
    // False can come well before `ms` has passed, for instance after one lookup slice, so it does
    // not mean the full time went by.
    return rx_.size() > rxHead_;
}

void TVirtualModem::WaitOutput(uint32_t ms) {
    if (!open_) return;
    Pump();
    // Waits for the socket only when there is output to send. Otherwise the call sleeps at most 1
    // ms.
    if (OutQueue() && sock_ >= 0 && mode_ == Mode::Online) {
        pollfd p{sock_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(ms));
        SendPending();
        return;
    }
    ::poll(nullptr, 0, static_cast<int>(std::min<uint32_t>(ms, 1)));
}

// ---- the work behind it ----

void TVirtualModem::Pump() {
    switch (mode_) {
        case Mode::Resolving:
        case Mode::Connecting:
            CheckConnect();
            break;
        case Mode::Online:
            SendPending();
            // SendPending may have found the connection dead and hung up, so the mode is checked
            // again here and before Receive.
            if (mode_ == Mode::Online && pluses_ == 3 &&
                TicksElapsed(lastWrite_, clock_.TickCount()) >= kGuardMs) {
                // Cleared so that the escape fires once. The socket stays open in Escaped mode,
                // but Pump neither reads nor sends on it until ATO returns online.
                pluses_ = 0;
                mode_ = Mode::Escaped;
                Result("OK");
                break;
            }
            // Like a serial driver, ask the network only when everything taken is read: a
            // caller that reads a byte at a time then costs no system call per byte.
            if (mode_ == Mode::Online && rxHead_ == rx_.size()) Receive();
            break;
        case Mode::Command:
        case Mode::Escaped:
            break;
    }
    // Compared on each pass, so a carrier lost outside Pump, such as in a send made by Write, is
    // noticed at the next call.
    if (Connected() != lastDcd_) {
        lastDcd_ = Connected();
        events_ |= EvRlsd;
    }
}

void TVirtualModem::CommandByte(uint8_t c) {
    // The echo comes before the command takes effect, so "ATE0" and its CR are still echoed.
    if (echo_) ToCaller(std::string(1, static_cast<char>(c)));
    if (c == '\r') {
        std::string line;
        // Leaves line_ empty for the next command before this one runs.
        line.swap(line_);
        Execute(line);
    } else if (c == '\b' || c == 0x7f) {
        if (!line_.empty()) line_.pop_back();
    } else if (c != '\n' && line_.size() < kMaxLine) {
        // Characters past 256 are dropped without notice, though they are echoed; the CR then runs
        // the shortened line.
        line_.push_back(static_cast<char>(c));
    }
}

void TVirtualModem::Execute(const std::string& raw) {
    // A modem ignores everything before "AT" (such as a "+++" typed in command mode).
    std::string upper;
    // One byte in gives one byte out, so an index into upper is valid in raw too. The dial command
    // uses that to pass the host name on with its case kept.
    for (char c : raw)
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    size_t at = upper.find("AT");
    // A line without "AT" gets no answer at all, not even ERROR.
    if (at == std::string::npos) return;
    size_t i = at + 2;
    auto number = [&]() {
        size_t start = i;
        while (i < upper.size() && std::isdigit(static_cast<unsigned char>(upper[i])))
            ++i;
        // No digits means 0, so "ATH" equals "ATH0". All digits are skipped but only the first six
        // converted, which keeps stoul from overflowing: 12345678 gives 123456.
        return i > start ? std::stoul(upper.substr(start, std::min<size_t>(i - start, 6))) : 0ul;
    };
    while (i < upper.size()) {
        char c = upper[i++];
        if (c == ' ') continue;
        switch (c) {
            case 'D':
                if (Connected()) return Result("ERROR");
                // The rest of the line is the number, so nothing can follow a dial command. No OK
                // is given; the result is CONNECT or a failure, often from a later Pump.
                return Dial(raw.substr(i));
            case 'E':
                echo_ = number() != 0;
                break;
            case 'H':
                if (number() == 0 && Connected()) HangUp();
                break;
            case 'Z':
                number();
                HangUp();
                echo_ = true;
                connectSeconds_ = kDefaultConnectSeconds;
                break;
            case 'O':
                number();
                if (!Connected()) return Result("NO CARRIER");
                mode_ = Mode::Online;
                // Starts the guard time anew, so a "+" straight after returning online does not
                // begin another escape.
                lastWrite_ = clock_.TickCount();
                pluses_ = 0;
                return Result(kConnectResult);
            case 'S': {
                unsigned long reg = number();
                if (i < upper.size() && upper[i] == '=') {
                    ++i;
                    unsigned long value = number();
                    // "ATS7=0" sets 1 second and "ATS7=300" sets 255. Other registers are parsed
                    // and ignored, and read back as 000.
                    if (reg == 7)
                        connectSeconds_ = static_cast<uint32_t>(std::clamp(value, 1ul, 255ul));
                } else if (i < upper.size() && upper[i] == '?') {
                    ++i;
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\r\n%03lu\r\n",
                                  reg == 7 ? static_cast<unsigned long>(connectSeconds_) : 0ul);
                    ToCaller(buf);
                }
                break;
            }
            case '&':
                if (i >= upper.size() || !std::isalpha(static_cast<unsigned char>(upper[i])))
                    return Result("ERROR");
                // "&F" restores the same settings as "Z" but leaves a connection up. Other "&"
                // letters are accepted without effect.
                if (upper[i++] == 'F') {
                    echo_ = true;
                    connectSeconds_ = kDefaultConnectSeconds;
                }
                number();
                break;
            default:
                // Unknown letters with an optional number pass, so a setup line like "ATM1L2" gets
                // OK. Other characters stop the line with ERROR, while commands already run stay
                // in effect.
                if (!std::isalpha(static_cast<unsigned char>(c))) return Result("ERROR");
                number();
                break;
        }
    }
    Result("OK");
}

void TVirtualModem::Dial(const std::string& rawNumber) {
    std::string number;
    for (char c : rawNumber)
        if (c != ' ') number.push_back(c);
    // Tone and pulse marks are not part of the address: "T bbs:23" becomes "bbs:23".
    while (!number.empty() &&
           (number[0] == 'T' || number[0] == 'P' || number[0] == 't' || number[0] == 'p'))
        number.erase(0, 1);
    dialed_ = device_;
    if (number.find(':') != std::string::npos || (device_.host.empty() && !number.empty()))
        SplitHostPort(number, device_.telnet ? kTelnetPort : "", dialed_.host, dialed_.port);
    dialStart_ = clock_.TickCount();
    // Stays true while refusals are the only failures met; TryNextAddress then reports BUSY
    // instead of NO CARRIER.
    refusedOnly_ = true;
    lastCause_.clear();
    if (dialed_.host.empty() || dialed_.port.empty())
        return ConnectFailed("no host and port to call (dial HOST:PORT)", "NO CARRIER");
    // The resolver would take 99999 as 34463: only 1 to 65535, in digits.
    const std::string& port = dialed_.port;
    // The order matters: with at most five characters, all digits, stoul can neither throw nor
    // overflow.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(port) == 0 || std::stoul(port) > 65535)
        return ConnectFailed("bad port number", "NO CARRIER");
    StartConnect();
}

void TVirtualModem::StartConnect() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The first attempt accepts numeric addresses only, so it needs no name server and cannot hold
    // up the caller.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    int rc = ::getaddrinfo(dialed_.host.c_str(), dialed_.port.c_str(), &hints, &addresses_);
    if (rc == 0) {
        nextAddress_ = addresses_;
        return TryNextAddress();
    }
    // EAI_NONAME is how a numeric-only call reports a host that is a name. Other errors end the
    // dial.
    if (rc != EAI_NONAME) return ConnectFailed(::gai_strerror(rc), "NO CARRIER");
    // A name: looked up beside us, so that the windows stay alive while it takes.
    auto* lookup = new TVirtualModemLookup;
    lookup->host = dialed_.host;
    lookup->port = dialed_.port;
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_flags = AI_NUMERICSERV;
    lookup->cb.ar_name = lookup->host.c_str();
    lookup->cb.ar_service = lookup->port.c_str();
    lookup->cb.ar_request = &lookup->hints;
    gaicb* list[1] = {&lookup->cb};
    // Returns at once and gives no notification when done; CheckConnect asks for the state with
    // gai_error.
    rc = ::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
    if (rc != 0) {
        delete lookup;
        return ConnectFailed(::gai_strerror(rc), "NO CARRIER");
    }
    // From here FreeLookup is responsible for the record.
    lookup_ = lookup;
    mode_ = Mode::Resolving;
}

void TVirtualModem::TryNextAddress() {
    // Immediate failures move on to the next address within the loop. When a connection is in
    // progress, nextAddress_ stays on it, so CheckConnect can step past it if it fails.
    for (; nextAddress_; nextAddress_ = nextAddress_->ai_next) {
        int fd = ::socket(nextAddress_->ai_family,
                          nextAddress_->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            refusedOnly_ = false;
            lastCause_ = std::strerror(errno);
            continue;
        }
        if (::connect(fd, nextAddress_->ai_addr, nextAddress_->ai_addrlen) == 0) {
            sock_ = fd;
            return GoOnline();
        }
        if (errno == EINPROGRESS) {
            sock_ = fd;
            mode_ = Mode::Connecting;
            return;
        }
        if (errno != ECONNREFUSED) refusedOnly_ = false;
        // The text is taken before close, which may change errno.
        lastCause_ = std::strerror(errno);
        ::close(fd);
    }
    ConnectFailed(lastCause_.empty() ? "no address" : lastCause_,
                  refusedOnly_ ? "BUSY" : "NO CARRIER");
}

void TVirtualModem::CheckConnect() {
    // One limit covers the lookup and all addresses together, counted from the dial, not from each
    // attempt.
    if (TicksElapsed(dialStart_, clock_.TickCount()) >= connectSeconds_ * 1000) {
        refusedOnly_ = false;
        return ConnectFailed("no answer within " + std::to_string(connectSeconds_) + " seconds",
                             "NO CARRIER");
    }
    if (mode_ == Mode::Resolving) {
        int rc = ::gai_error(&lookup_->cb);
        if (rc == EAI_INPROGRESS) return;
        if (rc != 0) return ConnectFailed(::gai_strerror(rc), "NO CARRIER");
        addresses_ = lookup_->cb.ar_result;
        // The address list now belongs to addresses_. Without this line FreeLookup would free it
        // while it is still in use.
        lookup_->cb.ar_result = nullptr;
        FreeLookup();
        nextAddress_ = addresses_;
        return TryNextAddress();
    }
    pollfd p{sock_, POLLOUT, 0};
    // A zero timeout makes this a mere check. The socket becomes ready when the attempt ends
    // either way, so SO_ERROR has to tell success from failure.
    if (::poll(&p, 1, 0) != 1) return;
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(sock_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) return GoOnline();
    if (err != ECONNREFUSED) refusedOnly_ = false;
    lastCause_ = std::strerror(err);
    ::close(sock_);
    // Keeps HangUp from closing the same number again, which might by then belong to another file.
    sock_ = -1;
    nextAddress_ = nextAddress_->ai_next;
    TryNextAddress();
}

void TVirtualModem::ConnectFailed(const std::string& cause, const char* result) {
    // The cause goes to the transcript; the host name is written in lower case so that no name
    // can spell a result code the modem logic is waiting for.
    std::string where = Lower(dialed_.host) + ":" + dialed_.port;
    // Leaves rx_ alone, so the messages queued before and after it survive. `cause` may refer to
    // lastCause_, so HangUp must not clear that.
    HangUp();
    ToCaller("\r\n" + where + ": " + cause);
    Result(result);
}

void TVirtualModem::GoOnline() {
    // nextAddress_ points into this list, so both are reset together.
    if (addresses_) {
        ::freeaddrinfo(addresses_);
        addresses_ = nextAddress_ = nullptr;
    }
    int one = 1;
    // Transfers wait for short answers (an ACK, a ZRPOS): send them at once.
    ::setsockopt(sock_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    mode_ = Mode::Online;
    tx_.clear();
    txHead_ = 0;
    pluses_ = 0;
    lastWrite_ = clock_.TickCount();
    // Queued before the first Receive on this connection, so the caller sees CONNECT ahead of any
    // host data.
    Result(kConnectResult);
    if (dialed_.telnet) {
        telnet_ = std::make_unique<TTelnetCodec>(TTelnetCodec::ClientPolicy());
        // The requests go into tx_ directly, as Encode would double their IAC bytes. They are IAC
        // WILL 0, IAC DO 0, IAC WILL 3 and IAC DO 3; other options wait until the host raises
        // them.
        telnet_->AskLocal(TTelnetCodec::kBinary, tx_);
        telnet_->AskRemote(TTelnetCodec::kBinary, tx_);
        telnet_->AskLocal(TTelnetCodec::kSga, tx_);
        telnet_->AskRemote(TTelnetCodec::kSga, tx_);
        SendPending();
    }
}

void TVirtualModem::Receive() {
    // Backpressure: what the caller has not read, or answers the host does not take, leave the
    // rest in the kernel, which slows the host down.
    if (rx_.size() - rxHead_ >= kRxCap || OutQueue() >= kTxCap) return;
    char buf[kReadChunk];
    ssize_t n = ::recv(sock_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // Zero is the host's orderly close and a negative value an error; both count as carrier loss.
    // Data received earlier is already in rx_, so NO CARRIER follows it.
    if (n <= 0) {
        HangUp();
        return Result("NO CARRIER");
    }
    if (rxHead_ == rx_.size()) {
        rx_.clear();
        rxHead_ = 0;
    }
    if (telnet_) {
        telnet_->Decode(reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n), rx_, tx_);
        // Negotiation answers have to leave now, since the caller may have nothing to write for a
        // long time.
        SendPending();
    } else {
        rx_.append(buf, static_cast<size_t>(n));
    }
}

void TVirtualModem::SendPending() {
    if (txHead_ == tx_.size()) {
        tx_.clear();
        txHead_ = 0;
        return;
    }
    while (sock_ >= 0 && txHead_ < tx_.size()) {
        // MSG_NOSIGNAL makes a send on a dead connection fail with an error; otherwise SIGPIPE
        // would by default end the process.
        ssize_t w =
            ::send(sock_, tx_.data() + txHead_, tx_.size() - txHead_, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (w > 0) {
            txHead_ += static_cast<size_t>(w);
            continue;
        }
        // A full socket buffer or an interruption is no failure: the rest stays in tx_ for a later
        // call.
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        // The connection is gone: that is a carrier loss, as a read would find it.
        HangUp();
        return Result("NO CARRIER");
    }
    if (txHead_ == tx_.size()) {
        tx_.clear();
        txHead_ = 0;
    } else if (txHead_ > kTxCap) {
        tx_.erase(0, txHead_);
        txHead_ = 0;
    }
}

void TVirtualModem::FreeLookup() {
    if (!lookup_) return;
    int rc = ::gai_cancel(&lookup_->cb);
    if (rc == EAI_NOTCANCELED) {
        // The lookup still runs and owns the record: leave it to finish (a few bytes).
        lookup_ = nullptr;
        return;
    }
    // A lookup that finished without CheckConnect collecting it still holds an address list.
    if (lookup_->cb.ar_result) ::freeaddrinfo(lookup_->cb.ar_result);
    delete lookup_;
    lookup_ = nullptr;
}

// May be called in any mode, also with nothing open, and a second call changes nothing. Unsent
// output is dropped, but rx_ is kept so the caller can still read what arrived. It queues no
// result code; that is left to whoever calls it.
void TVirtualModem::HangUp() {
    FreeLookup();
    if (addresses_) ::freeaddrinfo(addresses_);
    addresses_ = nextAddress_ = nullptr;
    if (sock_ >= 0) ::close(sock_);
    sock_ = -1;
    telnet_.reset();
    tx_.clear();
    txHead_ = 0;
    pluses_ = 0;
    mode_ = Mode::Command;
}

}  // namespace tarnel
