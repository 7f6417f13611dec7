// The device behind each port: the profile section "Ports", one key a port ("COM1=/dev/ttyUSB0").
//
// A port without an entry opens /dev/ttyS<index> (index 0 is COM1). The serial layer reads the
// section at every open (TComm::DeviceForPort); the ports dialog and `tarnel ports` write it.
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

class TProfile;

inline constexpr std::string_view kPortsSection = "Ports";
// Ports that the mail service editor offers (COM1 to COM4).
inline constexpr int kServicePorts = 4;

// "COM1" for index 0.
std::string PortName(int index);
// The index of "COM1".."COM35" (any case), or -1.
int PortIndex(std::string_view name);
// The entry of port `index`, empty when there is none.
std::string PortEntry(const TProfile& profile, int index);
// The device port `index` opens without an entry.
std::string DefaultPortDevice(int index);
// Writes the entry (an empty device removes it). False when the profile could not be written.
bool SetPortEntry(TProfile& profile, int index, std::string_view device);

}  // namespace tarnel
