// The serial devices of the machine, as a user picks one for a port.
//
// Listed in this order: the stable names under <dev>/serial/by-id (they stay the same whichever
// USB socket an adapter is plugged into), then <dev>/ttyS*, ttyUSB* and ttyACM* that no stable
// name already reaches, each group in natural order (ttyS2 before ttyS10). A ttyS* port that
// sysfs says has no UART behind it (type 0) is left out; so is any name that is not a character
// device. What udev knows of a device (vendor and model, from its database in <udevData>/c<major>:
// <minor>) is added where it is readable, else the manufacturer and product of the USB device in
// sysfs.
//
// The roots are parameters so that a tree of links to pseudo-terminals can stand in for /dev.
#pragma once

#include <string>
#include <vector>

namespace tarnel {

struct TDeviceTree {
    std::string dev = "/dev";
    std::string sys = "/sys";
    std::string udevData = "/run/udev/data";
};

struct TSerialDevice {
    std::string path;    // the name to open: a stable name where there is one
    std::string node;    // the device node it names (<dev>/ttyUSB0 ...); path itself for a node
    std::string vendor;  // may be empty
    std::string model;   // may be empty

    // "FTDI FT232R USB UART (ttyUSB0)" or "ttyS0": the node's name with what is known of it.
    std::string Description() const;
};

std::vector<TSerialDevice> ListSerialDevices(const TDeviceTree& tree = {});

}  // namespace tarnel
