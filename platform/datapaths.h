// The data directory and the full names of the main data files in it.
//
// The data directory is the current directory when the program starts; the desktop launcher
// starts the program in DefaultDataDirectory(). The four paths are the directory and a file name
// joined with "/": the desktop file "_mail.dsk", the address book "addrbook.dat", the post
// office "postoffc.dat" and the desktop letters "letters.dat". Other data files are placed by
// the code that owns them, in the same directory (DataFile).
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

inline constexpr std::string_view kDesktopFileName = "_mail.dsk";
inline constexpr std::string_view kAddressBookFileName = "addrbook.dat";
inline constexpr std::string_view kPostOfficeFileName = "postoffc.dat";
inline constexpr std::string_view kDesktopLettersFileName = "letters.dat";

struct TDataPaths {
    std::string dataDirectory;
    std::string desktop;         // _mail.dsk
    std::string addressBook;     // addrbook.dat
    std::string postOffice;      // postoffc.dat
    std::string desktopLetters;  // letters.dat

    // The paths in `directory` (a trailing slash is not doubled).
    static TDataPaths In(std::string_view directory);

    // `name` in the data directory.
    std::string DataFile(std::string_view name) const;
};

// The current directory, or "." when it cannot be told (removed, or longer than PATH_MAX).
std::string CurrentDirectory();

// $XDG_DATA_HOME/tarnelmail (default ~/.local/share/tarnelmail); created (mode 0700) when
// `create`.
std::string DefaultDataDirectory(bool create = false);

}  // namespace tarnel
