// The serial port and link over a real pseudo-terminal: open counts and exclusive use, the
// settings and flow tables, lines, reads, partial writes, line endings and the line snapshot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "cpp_all/commerror.h"
#include "cpp_all/commlink.h"
#include "cpp_all/wincommport.h"
#include "platform/clock.h"
#include "platform/comm.h"
#include "platform/profile.h"
#include "support/tempdir.h"

namespace tarnel::test {
namespace {

class CommPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[256];
        ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        // Keep the pair alive through our own descriptor of the slave, but let the port be the
        // only one to configure it.
        device_ = name;
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        profile_ = std::make_unique<TProfile>(dir_ / "t.ini");
        profile_->WriteString("Ports", "COM7", device_);
    }
    void TearDown() override {
        if (master_ >= 0) ::close(master_);
        ::close(slave_);
    }
    // What the other side received, waiting briefly for it.
    std::string Drain() {
        std::string out;
        char buf[512];
        for (int i = 0; i < 20; ++i) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                if (!out.empty()) break;
                continue;
            }
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    TTempDir dir_;
    int master_ = -1, slave_ = -1;
    std::string device_;
    std::unique_ptr<TProfile> profile_;
};

TEST_F(CommPortTest, OpenCountsAndExclusiveUse) {
    EXPECT_EQ(TComm::DeviceForPort(6, profile_.get()), device_);
    EXPECT_EQ(TComm::DeviceForPort(2, nullptr), "/dev/ttyS2");
    {
        TWinCommPort first(6, 8192, 256, profile_.get());
        ASSERT_EQ(first.LastError(), 0);
        EXPECT_EQ(TCommPort::OpenCount(6), 1);
        TWinCommPort second(6, 8192, 256, profile_.get());
        EXPECT_EQ(second.LastError(), CommError::InUse);
        // Another program (here: an object outside the table) is kept out by the lock.
        TWinCommPort other(device_, 8192, 256);
        EXPECT_EQ(other.LastError(), CommError::InUse);
        {
            TWinCommPort copy(first);
            EXPECT_EQ(TCommPort::OpenCount(6), 2);
        }
        EXPECT_EQ(TCommPort::OpenCount(6), 1);
        EXPECT_TRUE(first.IsOpen()) << "destroying the copy left the port open";
    }
    EXPECT_EQ(TCommPort::OpenCount(6), 0);
    TWinCommPort again(6, 8192, 256, profile_.get());
    EXPECT_EQ(again.LastError(), 0);
    TWinCommPort missing(std::string("/dev/no-such-tty"), 8192, 256);
    EXPECT_EQ(missing.LastError(), CommError::NotAvailable);
}

TEST_F(CommPortTest, LiveUucpLockFileMeansInUse) {
    std::string base = device_.substr(5);
    std::replace(base.begin(), base.end(), '/', '_');
    std::string lock = dir_ / ("LCK.." + base);
    // The lock names a live process that is not us: a child that waits to be killed.
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::pause();
        ::_exit(0);
    }
    std::unique_ptr<TComm> comm;
    WriteFileBytes(lock, std::to_string(holder) + "\n");
    EXPECT_EQ(TComm::Open(device_, 1024, 256, comm, {dir_.Path()}), TComm::AlreadyOpen);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // Now the lock is stale (its process is gone): it is ignored and left alone.
    EXPECT_EQ(TComm::Open(device_, 1024, 256, comm, {dir_.Path()}), 0);
    EXPECT_TRUE(std::filesystem::exists(lock));
}

TEST_F(CommPortTest, SetParamsAndSetFlowTables) {
    TWinCommPort port(device_, 8192, 256);
    ASSERT_EQ(port.LastError(), 0);
    struct P {
        int32_t baud;
        char parity;
        int data, stop, rc;
        int16_t lastError;
    };
    const P params[] = {
        {9600, 'X', 8, 1, CommError::BadParity, CommError::BadParity},
        {100, 'N', 8, 1, CommError::BadBaud, 0},  // last error left as it was
        {9600, 'N', 9, 1, CommError::BadDataBits, CommError::BadDataBits},
        {9600, 'N', 8, 3, CommError::BadStopBits, CommError::BadStopBits},
        {115200, 'N', 8, 1, 0, 0},
        {2400, 'M', 7, 2, 0, 0},
    };
    for (const auto& p : params) {
        port.SetLastError(0);
        EXPECT_EQ(port.SetParams(p.baud, p.parity, p.data, p.stop), p.rc) << p.baud << p.parity;
        EXPECT_EQ(port.LastError(), p.lastError) << p.baud << p.parity;
    }
    int32_t baud;
    char parity;
    int data, stop;
    port.GetParams(baud, parity, data, stop);
    EXPECT_EQ(baud, 2400);
    EXPECT_EQ(parity, 'M');
    EXPECT_EQ(data, 7);
    EXPECT_EQ(stop, 2);
    termios tio{};
    ::tcgetattr(slave_, &tio);
    EXPECT_TRUE(tio.c_cflag & CMSPAR) << "mark parity reaches the device";
    // Five data bits with two stop bits is one and a half, which reads back as 1.
    EXPECT_EQ(port.SetParams(1200, 'N', 5, 2), 0);
    port.GetParams(baud, parity, data, stop);
    EXPECT_EQ(stop, 1);

    struct F {
        int rx, tx, rc;
        int16_t lastError;
    };
    const F flows[] = {
        {12, 0, CommError::NotSupported, CommError::NotSupported},
        {2, 0, CommError::Failed, CommError::BadRxFlow},
        {0, 13, CommError::BadTxFlow, CommError::BadTxFlow},
        {0, 14, CommError::NotSupported, CommError::NotSupported},
        {4, 11, 0, 0},
    };
    for (const auto& f : flows) {
        port.SetLastError(0);
        EXPECT_EQ(port.SetFlow(f.rx, f.tx), f.rc) << f.rx << "," << f.tx;
        EXPECT_EQ(port.LastError(), f.lastError) << f.rx << "," << f.tx;
    }
    int rx, tx;
    port.GetFlow(rx, tx);
    EXPECT_EQ(rx, 4);
    EXPECT_EQ(tx, 11);
    ::tcgetattr(slave_, &tio);
    EXPECT_TRUE(tio.c_cflag & CRTSCTS);
}

TEST_F(CommPortTest, LinesReadsAndWrites) {
    TWinCommPort port(device_, 8192, 256);
    ASSERT_EQ(port.LastError(), 0);
    TCommLink link(port);
    EXPECT_EQ(port.Line(20, -1), LineId::Unknown);
    EXPECT_EQ(port.Line(LineId::Dtr, -1), 1);
    EXPECT_EQ(port.Line(LineId::Dtr, 0), 0);
    EXPECT_EQ(port.Line(LineId::Dtr, -1), 0) << "-1 only reads";
    EXPECT_EQ(link.ReadChar(0), CommError::NoChar);

    ASSERT_EQ(::write(master_, "hi", 2), 2);
    EXPECT_EQ(link.ReadChar(1000), 'h');
    uint8_t buf[8];
    EXPECT_EQ(link.ReadBuffer(buf, 4, 100), 1);
    EXPECT_EQ(buf[0], 'i');
    EXPECT_EQ(buf[1], 0) << "terminated after the data";

    std::string big(300, 'z');
    port.SetLastError(0);
    EXPECT_EQ(port.Write(reinterpret_cast<const uint8_t*>(big.data()), 300), 256);
    EXPECT_EQ(port.LastError(), CommError::QueueFull);
    EXPECT_EQ(Drain(), std::string(256, 'z'));

    EXPECT_EQ(link.WriteLine("AT", TCommLink::kCrLf), 4);
    EXPECT_EQ(link.WriteLine("ATZ", TCommLink::kLf), 4);
    EXPECT_EQ(link.WriteLine("X", TCommLink::kNone), 1);
    EXPECT_EQ(link.WriteLine("Y", '!'), 2);
    EXPECT_EQ(link.WriteLine("never", 300), 0);
    EXPECT_EQ(link.WriteLine(nullptr, TCommLink::kCrLf), CommError::BadTxFlow);
    EXPECT_EQ(Drain(), "AT\r\nATZ\nXY!");
}

// What the remote said before the port was opened: dropped by the program's ports, kept for
// the tool's (an XMODEM receiver started first has already asked for the first block).
// A line that always has a byte waiting never makes a read wait; the owner's loop must still get
// its turn (Idle) every few milliseconds, and Idle's refusal still ends the read.
TEST_F(CommPortTest, AStreamOfBytesStillLetsTheOwnerIdle) {
    // Each look at the clock is a millisecond later.
    class TTickingClock final : public IClock {
      public:
        uint32_t TickCount() const override { return ++tick_; }
        uint32_t Now() const override { return 1700000000u; }

      private:
        mutable uint32_t tick_ = 0;
    } clock;
    class TCountingPort final : public TWinCommPort {
      public:
        using TWinCommPort::TWinCommPort;
        int Idle() override {
            ++idles;
            return answer;
        }
        int idles = 0, answer = 0;
    } port(device_, 8192, 256, clock);
    ASSERT_EQ(port.LastError(), 0);
    TCommLink link(port);
    const std::string stream(2000, 'q');
    ASSERT_EQ(::write(master_, stream.data(), stream.size()), ssize_t(stream.size()));
    ASSERT_EQ(link.ReadChar(1000), 'q');  // the first read finds the bytes there
    const uint32_t start = clock.TickCount();
    port.idles = 0;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(link.ReadChar(1000), 'q') << i;
    const uint32_t ticks = clock.TickCount() - start;
    EXPECT_GE(port.idles, int(ticks / (2 * TCommLink::kBusyIdleMs)));
    EXPECT_LE(port.idles, int(ticks / TCommLink::kBusyIdleMs) + 1) << "not on every byte";
    port.answer = -7;
    int c = 'q';
    for (int i = 0; i < 10 && c == 'q'; ++i)
        c = link.ReadChar(1000);
    EXPECT_EQ(c, -7);
}

TEST_F(CommPortTest, InputWaitingAtOpenIsDroppedOrKept) {
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave_, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &raw), 0);
    for (auto pending : {TWinCommPort::Pending::Discard, TWinCommPort::Pending::Keep}) {
        bool keep = pending == TWinCommPort::Pending::Keep;
        SCOPED_TRACE(keep ? "keep" : "discard");
        ASSERT_EQ(::write(master_, "C", 1), 1);
        pollfd p{slave_, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 1000), 1) << "the byte reached the device";
        TWinCommPort port(device_, 8192, 256, SystemClock(), pending);
        ASSERT_EQ(port.LastError(), 0);
        TCommLink link(port);
        EXPECT_EQ(link.ReadChar(100), keep ? 'C' : CommError::NoChar);
    }
}

TEST_F(CommPortTest, CarrierFollowsTheOtherSideAndSnapshotClearsChanges) {
    ::close(slave_);  // only the port holds the slave now
    slave_ = ::open("/dev/null", O_RDONLY);
    TWinCommPort port(device_, 8192, 256);
    ASSERT_EQ(port.LastError(), 0);
    TCommLink link(port);
    TLineMonitor& m = *link.Monitor();
    m.Refresh();
    EXPECT_EQ(m.Dcd(), 1);
    EXPECT_EQ(m.Dtr(), 1);
    ::close(master_);
    master_ = -1;
    m.Refresh();
    EXPECT_EQ(m.Dcd(), 0) << "the other side hung up";
    EXPECT_EQ(m.DcdChanged(), 1);
    m.Refresh();
    EXPECT_EQ(m.DcdChanged(), 0) << "a snapshot clears the change it reported";
    // A hung-up line does not make waits spin: a 100 ms read takes its time.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(link.ReadChar(100), CommError::NoChar);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(95));
}

TEST_F(CommPortTest, LineSettingsKeeperAndMonitorRestoreOnDestruction) {
    TWinCommPort port(device_, 8192, 256);
    ASSERT_EQ(port.LastError(), 0);
    port.SetParams(9600, 'E', 7, 1);
    port.SetFlow(1, 1);
    {
        TCommLink link(port);
        int32_t b;
        char p;
        int d, s;
        port.GetParams(b, p, d, s);
        EXPECT_EQ(b, 1200);
        EXPECT_EQ(link.Settings()->SetDataBits(9), 8) << "a refused value is put back";
        int rx, tx;
        port.GetFlow(rx, tx);
        EXPECT_EQ(rx, 0);
    }
    int32_t b;
    char p;
    int d, s;
    port.GetParams(b, p, d, s);
    EXPECT_EQ(b, 9600);
    EXPECT_EQ(p, 'E');
    EXPECT_EQ(d, 7);
    int rx, tx;
    port.GetFlow(rx, tx);
    EXPECT_EQ(rx, 1);
    EXPECT_EQ(tx, 1);
}

}  // namespace
}  // namespace tarnel::test
