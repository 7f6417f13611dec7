// The serial devices a user picks from, and the port test: a temporary tree stands in for /dev
// (links to pseudo-terminals), /sys and udev's database; a device locked by another process is
// named with that process; the mapping written is the one the serial layer opens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "cpp_all/commerror.h"
#include "cpp_all/wincommport.h"
#include "platform/portcheck.h"
#include "platform/portmap.h"
#include "platform/profile.h"
#include "platform/serialdevices.h"
#include "support/tempdir.h"

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;

// A pseudo-terminal pair that plays a serial device: openpty() puts the path of the slave side in
// name, and the tests link to it. Both ends stay open for the life of the object, so the path
// keeps leading to a working terminal.
struct TPty {
    TPty() { ::openpty(&master, &slave, name, nullptr, nullptr); }
    ~TPty() {
        ::close(master);
        ::close(slave);
    }
    int master = -1, slave = -1;
    char name[256] = {};
};

void WriteText(const fs::path& path, const std::string& text) {
    // The parent directories are made first because ofstream does not create them and would write
    // nothing.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Builds the file name under which udev keeps a character device, from the numbers of the device
// itself (st_rdev), not of the file system it lies on. A slave with major 136 and minor 3 gives
// "c136:3". The numbers differ from run to run, so they have to be asked for.
std::string UdevName(const char* device) {
    struct stat st {};
    ::stat(device, &st);
    return "c" + std::to_string(::major(st.st_rdev)) + ":" + std::to_string(::minor(st.st_rdev));
}

class SerialPortsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree_.dev = dir_ / "dev";
        tree_.sys = dir_ / "sys";
        tree_.udevData = dir_ / "udev";
        // Made ahead of time because a link cannot be created in a directory that does not exist.
        // The tree starts with no devices in it.
        fs::create_directories(tree_.dev + "/serial/by-id");
    }
    void Link(const std::string& name, const std::string& target) {
        // The target is stored as given. A relative one is resolved from the directory of the
        // link, hence "../../ttyUSB0" for a link in serial/by-id.
        fs::create_symlink(target, tree_.dev + "/" + name);
    }

    TTempDir dir_;
    TDeviceTree tree_;
    // Separate pairs give the links different device numbers, so two names count as the same
    // device just where a test makes them so.
    TPty usb_, acm_, uart_, noUart_, s10_, s2_;
};

TEST_F(SerialPortsTest, StableNamesFirstThenTheNodesNoneReaches) {
    Link("ttyUSB0", usb_.name);
    Link("ttyUSB1", "/dev/null");  // not a serial device: a character device, but listed
    Link("ttyACM0", acm_.name);
    Link("ttyS0", uart_.name);
    Link("ttyS1", noUart_.name);
    Link("ttyS10", s10_.name);
    Link("ttyS2", s2_.name);
    Link("ttySX", uart_.name);    // not a numbered port
    Link("ttyUSB9", "/missing");  // dangling
    Link("serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0", "../../ttyUSB0");
    // Type 4 keeps ttyS0 in the list and type 0 takes ttyS1 out. ttyS2 and ttyS10 have no type
    // file at all and are still expected, so a missing type must not be read as 0.
    WriteText(tree_.sys + "/class/tty/ttyS0/type", "4\n");
    WriteText(tree_.sys + "/class/tty/ttyS1/type", "0\n");
    // With both model entries present, the description has to use the one from the database,
    // "FT232 Serial (UART) IC", and not the raw ID_MODEL.
    WriteText(tree_.udevData + "/" + UdevName(usb_.name),
              "E:ID_VENDOR=FTDI\nE:ID_MODEL=FT232R_USB_UART\n"
              "E:ID_MODEL_FROM_DATABASE=FT232 Serial (UART) IC\n");
    // The modem's USB device in sysfs, above its tty.
    fs::create_directories(dir_ / "sys/devices/usb1/1-1/1-1:1.0/tty/ttyACM0");
    // The names lie in 1-1, one level above the interface 1-1:1.0 that the "device" link below
    // points to, so finding them takes a step up from the link's target.
    WriteText(dir_ / "sys/devices/usb1/1-1/manufacturer", "U.S. Robotics\n");
    WriteText(dir_ / "sys/devices/usb1/1-1/product", "USB Modem\n");
    fs::create_directories(tree_.sys + "/class/tty/ttyACM0");
    fs::create_symlink(dir_ / "sys/devices/usb1/1-1/1-1:1.0",
                       tree_.sys + "/class/tty/ttyACM0/device");

    std::vector<TSerialDevice> list = ListSerialDevices(tree_);
    std::vector<std::string> paths, descriptions;
    for (const auto& d : list) {
        // Cuts off the temporary directory, which changes with each run, and keeps the slash after
        // it.
        paths.push_back(d.path.substr(tree_.dev.size()));
        descriptions.push_back(d.Description());
    }
    // ttyUSB0 is missing because the by-id link already reaches it. The numbers are ordered as
    // numbers: ttyS2 comes before ttyS10, which sorting as text would reverse.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0", "/ttyS0",
                         "/ttyS2", "/ttyS10", "/ttyUSB1", "/ttyACM0"}));
    // The node's name stands in brackets after a known product; with nothing known, it is the
    // whole description.
    EXPECT_EQ(descriptions,
              (std::vector<std::string>{"FTDI FT232 Serial (UART) IC (ttyUSB0)", "ttyS0", "ttyS2",
                                        "ttyS10", "ttyUSB1", "U.S. Robotics USB Modem (ttyACM0)"}));
    EXPECT_EQ(list[0].node, tree_.dev + "/ttyUSB0");
}

TEST_F(SerialPortsTest, NoDevicesNoList) {
    EXPECT_TRUE(ListSerialDevices(tree_).empty());
    // A /dev that is missing altogether must give the same empty list as an empty one, not an
    // exception.
    tree_.dev = dir_ / "nowhere";
    EXPECT_TRUE(ListSerialDevices(tree_).empty());
}

TEST_F(SerialPortsTest, LockedByAnotherProcessIsInUseByIt) {
    Link("ttyUSB0", usb_.name);
    const std::string device = tree_.dev + "/ttyUSB0";
    // Shows that the device can be opened before the lock, so the later InUse can be put down to
    // the lock alone.
    EXPECT_EQ(CheckPort(device).state, PortState::Free);

    // The child reports through this pipe once it has tried for the lock. Without that wait the
    // parent could check the port first and find it free.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        // LOCK_NB makes a failed lock come back as '0' and stop the test at the assertion, where a
        // blocking call would leave the parent waiting in read().
        char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');

    TPortCheck c = CheckPort(device);
    EXPECT_EQ(c.state, PortState::InUse);
    EXPECT_EQ(c.pid, holder);
    // The expected name is read from /proc and not written out, as the kernel keeps at most 15
    // characters of it and the test program's name may be longer.
    std::ifstream comm("/proc/" + std::to_string(holder) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(c.process, name);
    EXPECT_EQ(DescribePortCheck(c),
              device + " is in use by process " + std::to_string(holder) + " (" + name + ").");
    // The port of a call says the same thing.
    TWinCommPort port(device, 8192, 256);
    EXPECT_EQ(port.LastError(), CommError::InUse);
    EXPECT_EQ(port.OpenFailure().pid, holder);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The child has been waited for, so its descriptor is closed and the lock gone with it. A
    // check made before waitpid() could still find the port in use.
    EXPECT_EQ(CheckPort(device).state, PortState::Free);
}

TEST_F(SerialPortsTest, EachFailureNamesTheDeviceAndTheCause) {
    struct Row {
        const char* name;
        // An errno and a process number, each 0 when not known. The first row has just the
        // process, which is enough to call the port in use.
        TOpenFailure why;
        const char* text;
    } rows[] = {
        {"lock-file-names-a-process", {0, 1}, "/dev/x is in use by process 1 (%s)."},
        {"busy-without-a-holder-we-can-see", {EBUSY, 0}, "/dev/x is in use by another program."},
        {"permission", {EACCES, 0}, "Permission denied for /dev/x: %s"},
        {"no-such-device", {ENOENT, 0}, "/dev/x: no such device."},
        {"adapter-unplugged", {ENXIO, 0}, "/dev/x: no such device."},
        {"not-a-tty", {ENOTTY, 0}, "/dev/x is not a serial device."},
        {"anything-else", {EIO, 0}, "/dev/x cannot be opened: Input/output error."},
    };
    TPortPlaces places;
    // Process 1 is the one entry in this tree, so the EBUSY row cannot pick up a real process of
    // the machine running the test.
    places.proc = dir_ / "proc";  // nobody to be found
    WriteText(dir_ / "proc/1/comm", "init\n");
    for (const Row& r : rows) {
        TPortCheck c = ExplainOpenFailure("/dev/x", r.why, places);
        std::string expected = r.text;
        // The placeholder stands for a process name in an in-use row and for the advice in the
        // permission row. That choice follows the state found, so a wrong state also shows up as a
        // wrong text.
        if (auto at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2,
                             c.state == PortState::InUse
                                 ? "init"
                                 : "ask the administrator for read and write access to it.");
        EXPECT_EQ(DescribePortCheck(c), expected) << r.name;
    }
    // A device owned by a group: the advice names it.
    TPortCheck c;
    // Filled in by hand, because the group that owns a real device depends on the machine.
    c.state = PortState::PermissionDenied;
    c.device = "/dev/ttyUSB0";
    c.group = "dialout";
    EXPECT_EQ(DescribePortCheck(c),
              "Permission denied for /dev/ttyUSB0: add yourself to the group dialout and log in "
              "again.");
}

TEST_F(SerialPortsTest, TheMappingWrittenIsWhatTheSerialLayerOpens) {
    Link("ttyUSB0", usb_.name);
    TProfile profile(dir_ / "t.ini");
    // Port numbers start at 0, so 2 is COM3; with no entry in the profile it falls back to
    // /dev/ttyS2.
    EXPECT_EQ(TComm::DeviceForPort(2, &profile), "/dev/ttyS2");
    ASSERT_TRUE(SetPortEntry(profile, 2, tree_.dev + "/ttyUSB0"));
    EXPECT_EQ(PortEntry(profile, 2), tree_.dev + "/ttyUSB0");
    TWinCommPort port(2, 8192, 256, &profile);
    EXPECT_EQ(port.LastError(), 0);
    // The device is reported as the path written in the profile, not as the pseudo-terminal that
    // the link leads to.
    EXPECT_EQ(port.Device(), tree_.dev + "/ttyUSB0");
    // An empty device removes the key, so that the port goes back to its default instead of being
    // mapped to an empty path.
    ASSERT_TRUE(SetPortEntry(profile, 2, ""));
    EXPECT_FALSE(profile.HasKey("Ports", "COM3"));
    // The name is matched without regard to case. A number beyond the range and a name without a
    // number both give -1.
    EXPECT_EQ(PortIndex("com3"), 2);
    EXPECT_EQ(PortIndex("COM36"), -1);
    EXPECT_EQ(PortIndex("COMX"), -1);
}

}  // namespace
}  // namespace tarnel::test
