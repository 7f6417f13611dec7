/*
 * Puts together the names of the data files from a directory and a file name, and finds the
 * current and the default data directory. TDataPaths::In fixes the main paths once; DataFile joins
 * later names to the directory kept there. Only DefaultDataDirectory changes the disk, and only
 * when it is asked to create.
 */
#include "platform/datapaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace tarnel {
namespace {

std::string Join(std::string_view dir, std::string_view name) {
    std::string path(dir);
    // "/d" and "/d/" both give "/d/name"; an empty directory gives "/name".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace

TDataPaths TDataPaths::In(std::string_view directory) {
    TDataPaths p;
    p.dataDirectory = std::string(directory);
    p.desktop = Join(directory, kDesktopFileName);
    p.addressBook = Join(directory, kAddressBookFileName);
    p.postOffice = Join(directory, kPostOfficeFileName);
    p.desktopLetters = Join(directory, kDesktopLettersFileName);
    return p;
}

std::string TDataPaths::DataFile(std::string_view name) const {
    return Join(dataDirectory, name);
}

std::string CurrentDirectory() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return ".";
    return buf;
}

std::string DefaultDataDirectory(bool create) {
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.local/share";
        // Cutting the six characters of "/share" leaves ~/.local. mkdir makes one level at a time,
        // so the parents have to come first.
        if (create) {
            ::mkdir((base.substr(0, base.size() - 6)).c_str(), 0700);  // ~/.local
        }
    }
    std::string dir = base + "/tarnelmail";
    if (create) {
        ::mkdir(base.c_str(), 0700);
        ::mkdir(dir.c_str(), 0700);
    }
    return dir;
}

}  // namespace tarnel
