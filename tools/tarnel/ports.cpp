// tarnel ports: the serial devices of the machine and the device behind each port; --test opens
// a port as a call would and says why it cannot be used; --set and --clear change the mapping
// (the profile section "Ports", as the program's ports dialog writes it).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/portcheck.h"
#include "platform/portmap.h"
#include "platform/profile.h"
#include "platform/serialdevices.h"
#include "tools/tarnel/commands.h"

namespace tarnel::tool {
namespace {

// The listing runs over indexes 0 to 34, which are COM1 to COM35, the same range that the message
// in Set names.
constexpr int kListedPorts = 35;

void Usage(FILE* out) {
    std::fprintf(
        out,
        "usage: tarnel ports [--profile FILE] [--dev DIR]\n"
        "       tarnel ports [--profile FILE] --test PORT\n"
        "       tarnel ports [--profile FILE] --set COMn DEVICE | --clear COMn\n\n"
        "Lists the serial devices of this machine (the stable names under /dev/serial/by-id\n"
        "first, then ttyS*, ttyUSB* and ttyACM*, with vendor and model where udev knows them)\n"
        "and the device each of COM1 to COM4 opens (the \"Ports\" section of the profile).\n\n"
        "  --test PORT      open PORT (COMn or a device path) as a call would and say whether it\n"
        "                   is free, in use (and by which process), or refused, and why;\n"
        "                   exits 0 only when it is free\n"
        "  --set COMn DEV   make COMn open DEV\n"
        "  --clear COMn     remove COMn's entry (it opens /dev/ttyS<n-1> again)\n"
        "  --dev DIR        look for the devices under DIR instead of /dev\n"
        "  --profile FILE   the profile (default tarnelmail.ini in ~/.config/tarnelmail)\n");
}

// Answers a remark to print after a device name, or nothing for a character device that is there.
// The "://" test has to come first: a network address is no path, and stat would have it reported
// as not present.
std::string DeviceState(const std::string& device) {
    if (device.find("://") != std::string::npos) return "  (a modem over the network)";
    struct stat st {};
    // stat follows symbolic links, so a link is judged by the device it points to, and one whose
    // target is gone counts as not present.
    if (::stat(device.c_str(), &st) != 0) return "  (not present)";
    if (!S_ISCHR(st.st_mode)) return "  (not a device)";
    return {};
}

int List(const TProfile& profile, const TDeviceTree& tree) {
    std::vector<TSerialDevice> devices = ListSerialDevices(tree);
    std::printf("Serial devices:\n");
    if (devices.empty()) std::printf("  (none found under %s)\n", tree.dev.c_str());
    // The longest path sets the column width: with paths of 10 and 12 characters, the first is
    // padded with two spaces so that the descriptions line up.
    size_t width = 0;
    for (const auto& d : devices)
        width = std::max(width, d.path.size());
    for (const auto& d : devices)
        std::printf("  %-*s  %s\n", int(width), d.path.c_str(), d.Description().c_str());
    std::printf("\nPorts (%s, section [Ports]):\n", profile.Path().c_str());
    for (int i = 0; i < kListedPorts; ++i) {
        std::string entry = PortEntry(profile, i);
        // Ports below kServicePorts are listed even without an entry, with their default device; a
        // higher one appears only when the profile has an entry for it.
        if (entry.empty() && i >= kServicePorts) continue;
        std::string device = entry.empty() ? DefaultPortDevice(i) : entry;
        std::printf("  %-5s %s%s%s\n", PortName(i).c_str(), device.c_str(),
                    entry.empty() ? "  (no entry)" : "", DeviceState(device).c_str());
    }
    return 0;
}

// A name that PortIndex does not know gives a negative index and is checked as a device path
// itself. The verdict goes to standard output with status 0 when the port is free, and to standard
// error with status 1 otherwise.
int Test(const TProfile& profile, const std::string& port) {
    int index = PortIndex(port);
    std::string device = index >= 0 ? TComm::DeviceForPort(index, &profile) : port;
    std::string prefix = index >= 0 ? PortName(index) + ": " : std::string();
    TPortCheck check = CheckPort(device);
    std::string text = prefix + DescribePortCheck(check);
    if (check.state == PortState::Free) {
        std::printf("%s\n", text.c_str());
        return 0;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

// Serves both --set and --clear; an empty device means that the entry is to go. The closing
// message then names the default device, which the port falls back to.
int Set(TProfile& profile, const std::string& port, const std::string& device) {
    int index = PortIndex(port);
    if (index < 0) {
        std::fprintf(stderr, "tarnel ports: '%s' is not a port (COM1 to COM35)\n", port.c_str());
        return 2;
    }
    // SetPortEntry answers only a bool, so errno is cleared first to keep an older error out of
    // the message. If the call fails and leaves errno at zero, EIO stands in, because strerror(0)
    // would read like success.
    errno = 0;
    if (!SetPortEntry(profile, index, device)) {
        std::fprintf(stderr, "tarnel ports: cannot write %s: %s\n", profile.Path().c_str(),
                     std::strerror(errno ? errno : EIO));
        return 1;
    }
    if (device.empty())
        std::printf("%s opens %s (no entry).\n", PortName(index).c_str(),
                    DefaultPortDevice(index).c_str());
    else
        std::printf("%s opens %s.%s\n", PortName(index).c_str(), device.c_str(),
                    DeviceState(device).c_str());
    return 0;
}

}  // namespace

int RunPorts(int argc, char** argv) {
    std::string profileName = "tarnelmail.ini";
    TDeviceTree tree;
    // The actions exclude one another: each of the three options is accepted only while this is
    // still List, so a second one ends in the usage message.
    enum class Action { List, Test, Set, Clear } action = Action::List;
    std::string port, device;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasNext = i + 1 < argc;
        if (a == "--help") {
            Usage(stdout);
            return 0;
        } else if (a == "--profile" && hasNext) {
            profileName = argv[++i];
        } else if (a == "--dev" && hasNext) {
            tree.dev = argv[++i];
        } else if (a == "--test" && hasNext && action == Action::List) {
            action = Action::Test;
            port = argv[++i];
        } else if (a == "--set" && i + 2 < argc && action == Action::List) {
            // This option takes two values, hence the test on i + 2: with --set at index 1 and
            // argc 4, the port is at 2 and the device at 3.
            action = Action::Set;
            port = argv[++i];
            device = argv[++i];
        } else if (a == "--clear" && hasNext && action == Action::List) {
            action = Action::Clear;
            port = argv[++i];
        } else {
            Usage(stderr);
            return 2;
        }
    }
    // The loop above only records what was asked, and the profile is opened after it, so --profile
    // may stand before or after the action it applies to.
    TProfile profile(ResolveProfilePath(profileName));
    switch (action) {
        case Action::List:
            return List(profile, tree);
        case Action::Test:
            return Test(profile, port);
        case Action::Set:
            // An empty device would reach Set as a request to clear the port, so it is refused
            // here as wrong usage.
            if (device.empty()) {
                Usage(stderr);
                return 2;
            }
            return Set(profile, port, device);
        case Action::Clear:
            return Set(profile, port, "");
    }
    return 2;
}

}  // namespace tarnel::tool
