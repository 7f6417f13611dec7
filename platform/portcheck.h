// The port test: can this program open a serial device now, and if not, why not.
//
// CheckPort opens the device exactly as a call does (exclusive use, the lock files of other
// programs honoured) and closes it again at once. A failed open is explained: held by another
// process (its id and name when a lock file, the kernel's lock table or an open descriptor in
// /proc tells who), refused for permission (with the group that owns the device, so the user can
// be told to join it), no such device, not a serial device, or any other failure with the
// system's text.
//
// Opening a real modem port raises DTR for that moment, as any program that opens it does.
#pragma once

#include <string>
#include <vector>

#include "platform/comm.h"

namespace tarnel {

enum class PortState { Free, InUse, PermissionDenied, NoSuchDevice, NotATerminal, Failed };

struct TPortCheck {
    PortState state = PortState::Free;
    std::string device;
    int pid = 0;          // InUse: the process that holds the device, 0 when not known
    std::string process;  // its name
    std::string group;    // PermissionDenied: the group that owns the device
    int error = 0;        // the errno of the failed step
};

// Where the holders of a device are looked for; tests point them at a tree of their own.
struct TPortPlaces {
    std::vector<std::string> lockDirs = TComm::DefaultLockDirs();
    std::string proc = "/proc";
};

TPortCheck CheckPort(const std::string& device, const TPortPlaces& places = {});
// The check's answer for an open that failed with `why`.
TPortCheck ExplainOpenFailure(const std::string& device, const TOpenFailure& why,
                              const TPortPlaces& places = {});

// One sentence for the user, naming the device and the cause, with what to do about it:
// "/dev/ttyUSB0 is in use by process 1234 (minicom).", "Permission denied for /dev/ttyUSB0: add
// yourself to the group dialout and log in again." ...
std::string DescribePortCheck(const TPortCheck& check);

}  // namespace tarnel
