/*
 * Tests a serial device by opening it and explains a failure. CheckPort closes the device again
 * after a successful open and otherwise passes the failure to ExplainOpenFailure, which sorts it
 * into a PortState and adds the holder or the owning group. DescribePortCheck makes the sentence
 * for the user from that result alone. The holder is looked up after the open has failed, so it
 * may be gone by then; a process id of 0 means that none was found.
 */
#include "platform/portcheck.h"

#include <dirent.h>
#include <grp.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tarnel {
namespace {

std::string ProcessName(const TPortPlaces& places, int pid) {
    std::ifstream in(places.proc + "/" + std::to_string(pid) + "/comm");
    std::string name;
    // When the file cannot be read the name stays empty, and the sentence then gives the process
    // id alone.
    std::getline(in, name);
    return name;
}

// The kernel's table of file locks: "1: FLOCK  ADVISORY  WRITE 1234 00:1a:5 0 EOF", the device
// as major:minor in hex and the inode in decimal. Lines with "->" are waiters.
int FlockHolder(const TPortPlaces& places, const struct stat& st) {
    std::ifstream in(places.proc + "/locks");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, where;
        int pid = 0;
        // A waiter's line has "->" as its second field, so this test drops it and only holders
        // remain.
        if (!(fields >> number >> kind) || kind != "FLOCK") continue;
        if (!(fields >> mode >> access >> pid >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        // "00:1a:5" gives major 0, minor 26 and inode 5.
        if (std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) continue;
        // The table identifies the locked file by its file system and inode, so st_dev is compared
        // here, not the st_rdev of the serial device. The name under which the device was opened
        // does not matter.
        if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino)
            return pid;
    }
    return 0;
}

// A process with the device open (only processes we may look into are seen).
int DescriptorHolder(const TPortPlaces& places, const std::string& real) {
    DIR* proc = ::opendir(places.proc.c_str());
    if (!proc) return 0;
    int found = 0;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // Names in /proc that are not plain positive numbers are no processes. This program is
        // left out so that it does not name itself as the holder.
        if (pid <= 0 || *end || pid == ::getpid()) continue;
        std::string fdDir = places.proc + "/" + e->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds) continue;
        while (dirent* f = ::readdir(fds)) {
            char target[PATH_MAX];
            // readlink adds no terminating zero, so one byte of the buffer is kept free for it.
            ssize_t n = ::readlink((fdDir + "/" + f->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = 0;
            if (real == target) {
                found = int(pid);
                break;
            }
        }
        ::closedir(fds);
        // The break above leaves only the inner loop. Testing here, after closedir, ends the
        // search with the inner directory already closed.
        if (found) break;
    }
    ::closedir(proc);
    return found;
}

int FindHolder(const std::string& device, const TPortPlaces& places) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return 0;
    // The lock table comes first because it names the process that has the lock; the descriptor
    // search can only name the first process found with the device open.
    if (int pid = FlockHolder(places, st)) return pid;
    char real[PATH_MAX];
    // The links in /proc show resolved paths, so a device given through a symbolic link has to be
    // resolved before the comparison.
    return ::realpath(device.c_str(), real) ? DescriptorHolder(places, real) : 0;
}

std::string GroupOf(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return {};
    // The name is copied into the returned string at once, since getgrgid may reuse its storage at
    // the next call. A group id without an entry gives an empty name.
    if (group* g = ::getgrgid(st.st_gid)) return g->gr_name;
    return {};
}

}  // namespace

TPortCheck ExplainOpenFailure(const std::string& device, const TOpenFailure& why,
                              const TPortPlaces& places) {
    TPortCheck c;
    c.device = device;
    c.error = why.error;
    // A process id from a lock file settles the case whatever the errno says, and no further
    // search is made.
    if (why.lockPid) {
        c.state = PortState::InUse;
        c.pid = why.lockPid;
    } else {
        switch (why.error) {
            // A terminal in exclusive mode refuses an open with EBUSY; a flock that would have to
            // wait fails with EWOULDBLOCK.
            case EBUSY:
            case EWOULDBLOCK:
                c.state = PortState::InUse;
                c.pid = FindHolder(device, places);
                break;
            case EACCES:
            case EPERM:
                c.state = PortState::PermissionDenied;
                c.group = GroupOf(device);
                break;
            case ENOENT:
            case ENXIO:
            case ENODEV:
            case ENOTDIR:
                c.state = PortState::NoSuchDevice;
                break;
            case ENOTTY:
                c.state = PortState::NotATerminal;
                break;
            default:
                c.state = PortState::Failed;
                break;
        }
    }
    if (c.pid) c.process = ProcessName(places, c.pid);
    return c;
}

TPortCheck CheckPort(const std::string& device, const TPortPlaces& places) {
    std::unique_ptr<TComm> comm;
    TOpenFailure why;
    if (TComm::Open(device, 256, 256, comm, places.lockDirs, &why) != 0)
        return ExplainOpenFailure(device, why, places);
    comm->Close();
    TPortCheck c;
    c.state = PortState::Free;
    c.device = device;
    return c;
}

std::string DescribePortCheck(const TPortCheck& c) {
    const std::string& d = c.device;
    switch (c.state) {
        case PortState::Free:
            return d + " is free.";
        case PortState::InUse:
            if (!c.pid) return d + " is in use by another program.";
            return d + " is in use by process " + std::to_string(c.pid) +
                   (c.process.empty() ? std::string() : " (" + c.process + ")") + ".";
        case PortState::PermissionDenied:
            // Joining a group is suggested only when its name is known and it is not root.
            if (c.group.empty() || c.group == "root")
                return "Permission denied for " + d +
                       ": ask the administrator for read and write access to it.";
            return "Permission denied for " + d + ": add yourself to the group " + c.group +
                   " and log in again.";
        case PortState::NoSuchDevice:
            return d + ": no such device.";
        case PortState::NotATerminal:
            return d + " is not a serial device.";
        case PortState::Failed:
            break;
    }
    // An errno of 0 would read as success in the sentence, so EIO stands in for it.
    return d + " cannot be opened: " + std::strerror(c.error ? c.error : EIO) + ".";
}

}  // namespace tarnel
