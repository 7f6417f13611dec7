/*
 * Runs one serial line over a non-blocking descriptor. Open checks the lock files, claims the
 * device, translates its present settings into a TCommState and applies them through SetState,
 * which makes the line raw. Input passes through rx_, which Fill loads from the kernel, while
 * output goes straight to the kernel with no buffer here. UpdateCounters compares the kernel's
 * counters and the modem lines with the values seen last and gathers the differences in errors_
 * and events_ until a query takes them. A closed line has fd_ at -1, which the methods test before
 * using the device.
 */
#include "platform/comm.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/portmap.h"
#include "platform/profile.h"
#include "platform/virtualmodem.h"

namespace tarnel {
namespace {

// Pairs a baud rate with its termios code, since the B constants need not equal the rates they
// name. BaudOf searches by code and SetState by rate.
struct Speed {
    uint32_t baud;
    speed_t code;
};
constexpr Speed kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Answers 0 for a code outside the table. SetState finds no entry for 0 either and refuses it,
// which leads Open to its second try at 1200.
uint32_t BaudOf(speed_t code) {
    for (const auto& s : kSpeeds)
        if (s.code == code) return s.baud;
    return 0;
}

// A UUCP lock file names the process that holds the line: ten ASCII digits (padded with blanks)
// or, from older programs, a binary int. The lock is live while that process exists. Answers
// that process, or 0.
int LiveLockFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[32] = {};
    // One byte is left unread so that the zeroed buffer still ends the text for strtol.
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return 0;
    long pid = 0;
    if (n == 4) {
        int32_t bin;
        std::memcpy(&bin, buf, 4);
        pid = bin;
    } else {
        pid = std::strtol(buf, nullptr, 10);
    }
    // kill takes 0 and negative numbers as process groups, so these must not reach it. Text
    // without a number also ends here, as strtol gives 0.
    if (pid <= 0 || pid > INT_MAX) return 0;
    // A lock held by this very process does not refuse the device.
    if (pid == getpid()) return 0;
    // Signal 0 sends nothing and only tests that the process exists. EPERM also means that it
    // exists, but under another user.
    bool live = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    return live ? static_cast<int>(pid) : 0;
}

// Programs differ in how they name a lock, so both the last part of the path and the whole path
// below /dev are tried: /dev/pts/3 gives LCK..3 and LCK..pts_3. The same is done for the path with
// its links resolved, so that a lock taken under the real name is found through a link. Names may
// repeat, which costs only another failed open.
std::vector<std::string> LockNames(const std::string& device) {
    std::vector<std::string> names;
    std::string path = device;
    char real[PATH_MAX];
    if (::realpath(device.c_str(), real)) path = real;
    for (const std::string& p : {device, path}) {
        std::string base = p.substr(p.rfind('/') + 1);
        names.push_back("LCK.." + base);
        if (p.rfind("/dev/", 0) == 0) {
            std::string rest = p.substr(5);
            std::replace(rest.begin(), rest.end(), '/', '_');
            names.push_back("LCK.." + rest);
        }
    }
    return names;
}

}  // namespace

const std::vector<std::string>& TComm::DefaultLockDirs() {
    static const std::vector<std::string> dirs = {"/run/lock", "/var/lock"};
    return dirs;
}

std::string TComm::DeviceForPort(int index, const TProfile* profile) {
    std::string dev = profile ? PortEntry(*profile, index) : std::string();
    return dev.empty() ? DefaultPortDevice(index) : dev;
}

int TComm::Open(const std::string& device, uint32_t rxSize, uint32_t txSize,
                std::unique_ptr<TComm>& out, const std::vector<std::string>& lockDirs,
                TOpenFailure* why) {
    // Stands in when the caller wants no reason, so the code below can write through `why` without
    // testing it.
    TOpenFailure ignored;
    if (!why) why = &ignored;
    *why = {};
    out.reset();
    if (device.empty()) {
        why->error = ENOENT;
        return BadId;
    }
    // Comes before the lock files and the open call, as a network name has no device node for
    // either.
    if (TVirtualModem::Names(device)) return TVirtualModem::Open(device, out);
    for (const auto& dir : lockDirs)
        for (const auto& name : LockNames(device))
            if (int pid = LiveLockFile(dir + "/" + name)) {
                why->lockPid = pid;
                return AlreadyOpen;
            }

    // Without O_NONBLOCK the open itself could wait for carrier on a line with no modem connected.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why->error = errno;
        // EBUSY is what a device gives while another program holds it with TIOCEXCL.
        if (errno == EBUSY) return AlreadyOpen;
        if (errno == ENOENT || errno == ENXIO || errno == ENODEV || errno == ENOTDIR) return BadId;
        return Hardware;
    }
    termios tio{};
    // An ordinary file can be opened too, but it has no line settings, so it is answered as BadId.
    if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
        why->error = ENOTTY;
        ::close(fd);
        return BadId;
    }
    // flock keeps out only programs that also ask for it; TIOCEXCL, set below, refuses later opens
    // by ordinary users. The errno is saved before the close, which may change it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        why->error = errno;
        ::close(fd);
        return why->error == EWOULDBLOCK ? AlreadyOpen : Hardware;
    }
    ::ioctl(fd, TIOCEXCL);

    // From here the object owns the descriptor, so a failing return closes it through the
    // destructor. The constructor is protected, which rules out make_unique.
    std::unique_ptr<TComm> c(new TComm);
    c->fd_ = fd;
    c->device_ = device;
    c->rxSize_ = rxSize;
    c->txSize_ = txSize;
    c->rx_.resize(std::max<uint32_t>(rxSize, 4096));
    int bits = 0;
    // Only the success of the call matters here: a device that cannot report modem lines is
    // treated as a pseudo-terminal.
    c->pseudo_ = ::ioctl(fd, TIOCMGET, &bits) != 0;

    // The settings the device has now, in the record's terms.
    TCommState& s = c->state_;
    s.baudRate = BaudOf(cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            s.byteSize = 5;
            break;
        case CS6:
            s.byteSize = 6;
            break;
        case CS7:
            s.byteSize = 7;
            break;
        default:
            s.byteSize = 8;
            break;
    }
    // With CMSPAR set, PARODD chooses between mark (3) and space (4) instead of odd (1) and even
    // (2). SetState makes the reverse translation.
    if (!(tio.c_cflag & PARENB))
        s.parity = 0;
    else if (tio.c_cflag & CMSPAR)
        s.parity = (tio.c_cflag & PARODD) ? 3 : 4;
    else
        s.parity = (tio.c_cflag & PARODD) ? 1 : 2;
    s.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 0;
    s.fOutxCtsFlow = s.fRtsflow = (tio.c_cflag & CRTSCTS) ? 1 : 0;
    s.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
    s.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
    // Raw from here on; SetState keeps it raw.
    if (c->SetState(s) != 0) {
        // A device that refuses its own speed (a pseudo-terminal reports B38400 or 0): retry
        // with the classic default.
        s.baudRate = 1200;
        if (c->SetState(s) != 0) {
            why->error = errno;
            return Hardware;
        }
    }
    // Takes the starting values for later comparison. The first UpdateCounters only stores the
    // counters, and clearing both words keeps anything from before the open from being reported as
    // new.
    c->lastModem_ = c->ModemStatus();
    c->UpdateCounters();
    c->errors_ = c->events_ = 0;
    out = std::move(c);
    return 0;
}

TComm::~TComm() {
    // During destruction this call reaches TComm's own Close, even when a derived class overrides
    // it. After an earlier Close it does nothing.
    Close();
}

int TComm::Close() {
    if (fd_ < 0) return NotOpen;
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    return 0;
}

int TComm::GetState(TCommState& state) const {
    if (fd_ < 0) return NotOpen;
    state = state_;
    return 0;
}

// Changes are built in a local copy and reach the device in the single tcsetattr, so a record
// refused for its size, speed or parity leaves both the line and state_ as they were.
int TComm::SetState(const TCommState& s) {
    if (fd_ < 0) return NotOpen;
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return Hardware;
    ::cfmakeraw(&tio);
    // CLOCAL makes the line ignore carrier, so it works before a modem has connected; CREAD turns
    // the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tio.c_cflag &= ~CSIZE;
    switch (s.byteSize) {
        case 5:
            tio.c_cflag |= CS5;
            break;
        case 6:
            tio.c_cflag |= CS6;
            break;
        case 7:
            tio.c_cflag |= CS7;
            break;
        case 8:
            tio.c_cflag |= CS8;
            break;
        default:
            return ByteSize;
    }
    const Speed* sp = std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                                   [&](const Speed& x) { return x.baud == s.baudRate; });
    if (sp == std::end(kSpeeds)) return BaudRate;
    cfsetispeed(&tio, sp->code);
    cfsetospeed(&tio, sp->code);
    // The copy began with the device's present flags and the cases below only add bits, so the old
    // parity, stop and flow bits must go first.
    tio.c_cflag &= ~(PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (s.parity) {
        case 0:
            break;
        case 1:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            tio.c_cflag |= PARENB;
            break;
        case 3:
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case 4:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            return DefaultParams;
    }
    if (s.parity != 0 && s.fParity) tio.c_iflag |= INPCK;
    // termios has no 1.5 stop bits; two is the nearest the line can do.
    if (s.stopBits != 0) tio.c_cflag |= CSTOPB;
    // Linux drives RTS/CTS as one pair; DTR/DSR flow control has no termios form and is kept in
    // the record only.
    if (s.fOutxCtsFlow || s.fRtsflow) tio.c_cflag |= CRTSCTS;
    if (s.fOutX) tio.c_iflag |= IXON;
    if (s.fInX) tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = s.xonChar;
    tio.c_cc[VSTOP] = s.xoffChar;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return errno == EINVAL ? BaudRate : Hardware;
    // Keeps the record as given, including fields that termios cannot express, so GetState answers
    // what the caller set.
    state_ = s;
    return 0;
}

// Answers whether rx_ holds bytes. The device is read only when rx_ is used up, so both positions
// can restart at 0 and no unread byte is overwritten.
bool TComm::Fill() {
    if (rxHead_ < rxTail_) return true;
    rxHead_ = rxTail_ = 0;
    if (fd_ < 0) return false;
    ssize_t n = ::read(fd_, rx_.data(), rx_.size());
    if (n > 0) {
        rxTail_ = static_cast<size_t>(n);
        hungUp_ = false;
        return true;
    }
    if (n == 0 || errno == EIO) hungUp_ = true;
    return false;
}

int TComm::Read(uint8_t* buffer, int n) {
    int got = 0;
    // `asked` becomes true after the first round even if Fill was not needed. With 10 bytes held
    // and n at 100, the first round copies the 10 and the second stops; the device is read only by
    // a call that starts with rx_ empty.
    for (bool asked = false; got < n; asked = true) {
        if (rxHead_ == rxTail_ && (asked || !Fill())) break;
        size_t take = std::min<size_t>(static_cast<size_t>(n - got), rxTail_ - rxHead_);
        std::memcpy(buffer + got, rx_.data() + rxHead_, take);
        rxHead_ += take;
        got += static_cast<int>(take);
    }
    return got;
}

int TComm::Write(const uint8_t* bytes, int n) {
    if (fd_ < 0 || n <= 0) return 0;
    ssize_t w = ::write(fd_, bytes, static_cast<size_t>(n));
    if (w < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) hungUp_ = true;
    // Set only for a short write, such as 3 bytes taken of 10. A write refused altogether leaves
    // it false, and WaitOutput then asks the device itself whether it has room.
    partWritten_ = w > 0 && w < n;
    return w > 0 ? static_cast<int>(w) : 0;
}

int TComm::TransmitChar(uint8_t c) {
    return Write(&c, 1) == 1 ? 0 : -1;
}

int TComm::Flush(int queue) {
    if (fd_ < 0) return -1;
    if (queue == 1) {
        // Bytes already moved into rx_ are out of the kernel's reach, so tcflush alone would leave
        // them to be read.
        rxHead_ = rxTail_ = 0;
        return ::tcflush(fd_, TCIFLUSH) == 0 ? 0 : -1;
    }
    return ::tcflush(fd_, TCOFLUSH) == 0 ? 0 : -1;
}

// Uses two sources for the line changes. The counters catch a pulse that came and went between
// calls: if CTS drops and returns, its level looks unchanged but its count has moved. Comparing
// the levels serves devices without counters. A change seen by both sets the same bit, so it is
// reported once.
void TComm::UpdateCounters() {
    if (fd_ < 0) return;
    serial_icounter_struct ic{};
    if (!pseudo_ && ::ioctl(fd_, TIOCGICOUNT, &ic) == 0) {
        Counts now{ic.cts,     ic.dsr,    ic.rng, ic.dcd,        ic.frame,
                   ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
        // The counters run from before the open, so the first sample has nothing to be compared
        // with.
        if (haveCounts_) {
            if (now.frame != counts_.frame) errors_ |= ErrFrame;
            if (now.overrun != counts_.overrun) errors_ |= ErrOverrun;
            if (now.parity != counts_.parity) errors_ |= ErrParity;
            if (now.brk != counts_.brk) errors_ |= ErrBreak, events_ |= EvBreak;
            if (now.bufOverrun != counts_.bufOverrun) errors_ |= ErrRxOver;
            if (now.cts != counts_.cts) events_ |= EvCts;
            if (now.dsr != counts_.dsr) events_ |= EvDsr;
            if (now.dcd != counts_.dcd) events_ |= EvRlsd;
            if (now.rng != counts_.rng) events_ |= EvRing;
            if (errors_ & (ErrFrame | ErrOverrun | ErrParity | ErrRxOver)) events_ |= EvErr;
        }
        counts_ = now;
        haveCounts_ = true;
    }
    uint8_t ms = ModemStatus();
    uint8_t changed = ms ^ lastModem_;
    if (changed & MsCts) events_ |= EvCts;
    if (changed & MsDsr) events_ |= EvDsr;
    if (changed & MsDcd) events_ |= EvRlsd;
    // Reports the end of a ring: the line was on at the last look and is off now.
    if ((changed & MsRi) && !(ms & MsRi)) events_ |= EvRingTe;
    lastModem_ = ms;
}

uint16_t TComm::GetError(TCommQueues* queues) {
    UpdateCounters();
    if (queues) {
        int in = 0, out = 0;
        if (fd_ >= 0) {
            ::ioctl(fd_, FIONREAD, &in);
            ::ioctl(fd_, TIOCOUTQ, &out);
        }
        // Input waits in two places: 20 bytes in the kernel and 5 in rx_ count as 25.
        queues->inQueue =
            static_cast<uint32_t>(std::max(in, 0)) + static_cast<uint32_t>(rxTail_ - rxHead_);
        queues->outQueue = static_cast<uint32_t>(std::max(out, 0));
        queues->holding = state_.fOutxCtsFlow && !(ModemStatus() & MsCts);
        queues->xoffSent = false;
    }
    uint16_t e = errors_;
    errors_ = 0;
    return e;
}

uint32_t TComm::OutQueue() const {
    int out = 0;
    if (fd_ >= 0) ::ioctl(fd_, TIOCOUTQ, &out);
    return static_cast<uint32_t>(std::max(out, 0));
}

uint16_t TComm::GetEvents(uint16_t mask) {
    TCommQueues q;
    uint16_t keep = errors_;
    GetError(&q);
    errors_ = keep;
    // These two follow the queue levels at the time of the call, so they are reported again in
    // each call while input waits or the output queue is empty.
    if (q.inQueue) events_ |= EvRxChar;
    if (q.outQueue == 0) events_ |= EvTxEmpty;
    uint16_t e = events_ & mask;
    events_ = 0;
    return e;
}

uint8_t TComm::ModemStatus() {
    if (fd_ < 0) return 0;
    // The other side being open stands in for carrier. The answer is 0xB0 while it is open and
    // 0x30 after it closes; hungUp_ is set afresh each time, so a side that opens again brings
    // carrier back.
    if (pseudo_) {
        pollfd p{fd_, POLLIN, 0};
        hungUp_ = ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
        return MsCts | MsDsr | (hungUp_ ? 0 : MsDcd);
    }
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) return 0;
    uint8_t ms = 0;
    if (bits & TIOCM_CTS) ms |= MsCts;
    if (bits & TIOCM_DSR) ms |= MsDsr;
    if (bits & TIOCM_RNG) ms |= MsRi;
    if (bits & TIOCM_CD) ms |= MsDcd;
    return ms;
}

int TComm::EscapeFunction(Escape fn) {
    if (fd_ < 0) return -1;
    if (pseudo_) return 0;
    // `fn` is split into the line it names and the direction: ClrRts becomes TIOCM_RTS with
    // TIOCMBIC. Both requests change only the named line and leave the other alone.
    int bit = (fn == Escape::SetDtr || fn == Escape::ClrDtr) ? TIOCM_DTR : TIOCM_RTS;
    unsigned long req = (fn == Escape::SetDtr || fn == Escape::SetRts) ? TIOCMBIS : TIOCMBIC;
    return ::ioctl(fd_, req, &bit) == 0 ? 0 : -1;
}

int TComm::SetBreak() {
    if (fd_ < 0) return -1;
    return ::ioctl(fd_, TIOCSBRK) == 0 || pseudo_ ? 0 : -1;
}

int TComm::ClearBreak() {
    if (fd_ < 0) return -1;
    return ::ioctl(fd_, TIOCCBRK) == 0 || pseudo_ ? 0 : -1;
}

bool TComm::WaitInput(uint32_t ms) {
    // Bytes in rx_ are invisible to poll, so without this test the call could sleep while input is
    // at hand.
    if (rxHead_ < rxTail_) return true;
    // Sleeps the time out, so that a caller looping on a closed line does not spin.
    if (fd_ < 0) {
        ::poll(nullptr, 0, static_cast<int>(ms));
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(ms));
    if (r <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) {
        // A hung-up line polls ready for ever; sleep the slice instead of spinning on it.
        int waiting = 0;
        ::ioctl(fd_, FIONREAD, &waiting);
        // Bytes sent before the hang-up can still be read, so they are announced first.
        if (waiting > 0) return true;
        hungUp_ = true;
        ::poll(nullptr, 0, static_cast<int>(ms));
        return false;
    }
    return (p.revents & POLLIN) != 0;
}

// Counts a start bit, the data bits, a parity bit if there is one, and one or two stop bits; one
// and a half count as two, as SetState applies them. With 8 data bits, no parity and one stop bit
// that is 10 bits, so 100 bytes at 9600 baud take 104.17 ms and the answer is 105. The 64-bit
// `bits` keeps the product from overflowing.
uint32_t TComm::LineMs(uint32_t bytes) const {
    if (state_.baudRate == 0) return 1;
    uint64_t bits =
        1u + state_.byteSize + (state_.parity != 0 ? 1u : 0u) + (state_.stopBits != 0 ? 2u : 1u);
    return static_cast<uint32_t>((bytes * bits * 1000 + state_.baudRate - 1) / state_.baudRate);
}

// On an open line `ms` must be at least 1, because the clamp at the end needs an upper bound no
// lower than its lower one. For 6 bytes queued at 1200 baud with 10 bits each, the line needs 50
// ms; an `ms` of 20 cuts that sleep to 20.
void TComm::WaitOutput(uint32_t ms) {
    if (fd_ < 0) {
        ::poll(nullptr, 0, static_cast<int>(ms));
        return;
    }
    uint32_t queued = OutQueue();
    pollfd p{fd_, POLLOUT, 0};
    bool part = partWritten_;
    partWritten_ = false;
    if (queued < txSize_ && (part || ::poll(&p, 1, 0) == 0)) {
        // The device takes nothing now, or it took only part of the last write and the caller
        // waits to offer the rest: it wakes us when it has room. That is at once when room has
        // come since the write, as it often has on a pseudo-terminal, whose other side drains in
        // microseconds: sleeping here would leave the line idle. (Only once per short write, so
        // a device that says it has room and then takes nothing cannot make the caller spin.)
        ::poll(&p, 1, static_cast<int>(ms));
        return;
    }
    // Our own queue limit is reached, or the caller waits for the queue to empty: sleep about as
    // long as the line needs for what is queued, so that a short block is followed within a
    // millisecond of leaving; never less than a millisecond, never more than `ms`.
    ::poll(nullptr, 0, static_cast<int>(std::clamp<uint32_t>(LineMs(queued), 1, ms)));
}

}  // namespace tarnel
