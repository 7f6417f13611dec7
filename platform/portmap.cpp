/*
 * Translates between port indexes, which count from 0, and "COM" names, which count from 1, and
 * keeps the device of each port in the profile. PortEntry and SetPortEntry both take their key
 * from PortName, so they meet on the same entry.
 */
#include "platform/portmap.h"

#include <cctype>
#include <optional>

#include "platform/profile.h"

namespace tarnel {
namespace {

constexpr int kMaxPorts = 35;
constexpr size_t kDeviceMax = 1024;

}  // namespace

std::string PortName(int index) {
    return "COM" + std::to_string(index + 1);
}

int PortIndex(std::string_view name) {
    // At most two digits can follow "COM", so the number below stays under 100.
    if (name.size() < 4 || name.size() > 5 || !ProfileNamesMatch(name.substr(0, 3), "COM"))
        return -1;
    int n = 0;
    for (char c : name.substr(3)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        n = n * 10 + (c - '0');
    }
    // "COM35" gives 34; "COM0" and "COM36" give -1.
    return n >= 1 && n <= kMaxPorts ? n - 1 : -1;
}

std::string PortEntry(const TProfile& profile, int index) {
    return profile.GetString(kPortsSection, PortName(index), "", kDeviceMax);
}

std::string DefaultPortDevice(int index) {
    return "/dev/ttyS" + std::to_string(index);
}

bool SetPortEntry(TProfile& profile, int index, std::string_view device) {
    std::optional<std::string_view> value;
    if (!device.empty()) value = device;
    return profile.WriteString(kPortsSection, PortName(index), value);
}

}  // namespace tarnel
