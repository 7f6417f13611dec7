// The window kinds that every child answers, and the help key that belongs to each kind.
//
// Kinds travel in the drop requests and activation reports that windows send to the frame, so
// they keep their numbers.
#pragma once

#include <cstdint>
#include <string>

#include "app/commandids.h"

namespace tarnel {

// What a window answers to the kind query: its class id minus 256. The frame answers Desktop.
enum class WindowKind : int16_t {
    None = -1,
    PostOffice = 0,
    AddressBook = 1,
    Desktop = 2,
    Letter = 3,
    InBox = 4,
    OutBox = 5,
    Bundle = 6,
    Folder = 7,
};

// The help keys of the help menu.
inline constexpr const char* kHelpKeyDesktop = "Desktop";
inline constexpr const char* kHelpKeyGettingStarted = "Getting Started";

// The help key for F1 with a child of `kind` active (Desktop for no child, the desktop itself
// and the bundle). `newLetter` tells a letter window whose letter is New. The keys come from the
// string table (at most 127 characters).
std::string HelpKeyForKind(WindowKind kind, bool newLetter);

}  // namespace tarnel
