// Refusing a second running copy at start-up.
//
// The entry takes the single-copy lock before anything else. When another copy holds it, the box
// "Only one copy of Tarnel Mail may be run at a time." is shown (empty caption, exclamation icon,
// OK only) and the program ends with status -1. When the lock cannot be taken at all (no usable
// runtime or configuration directory), the program runs: refusing to start would be worse.
#pragma once

#include <string_view>

namespace tarnel {

class IMessageBox;

inline constexpr std::string_view kOnlyOneCopyText =
    "Only one copy of Tarnel Mail may be run at a time.";
inline constexpr int kSecondCopyStatus = -1;

// Shows the box that tells a second copy why it ends (the exclamation beep first).
void ShowOnlyOneCopy(IMessageBox& box);

}  // namespace tarnel
