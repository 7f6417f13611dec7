// What a compile shows while it runs: the busy (hourglass) cursor for the whole operation, and
// the compile dialog (COMPILEDLG: the script file, the state being compiled and the line) while a
// script is compiled from source. The GUI implements it with a cursor override and a small
// modeless dialog; `tarnel`, unattended calls and tests pass a null pointer or a recorder.
//
// Order of calls in one compile: SetBusy(true), then when the source is compiled Open, Show
// once per state ("<format>" for a Format block) and Close, then SetBusy(false).
#pragma once

#include <string_view>

namespace tarnel {

class ICompileProgress {
  public:
    virtual ~ICompileProgress() = default;
    // true: show the busy cursor (remembering the one before); false: restore it.
    virtual void SetBusy(bool busy) = 0;
    // The compile dialog appears with the script file's name (control 101).
    virtual void Open(std::string_view scriptFile) = 0;
    // The state being compiled (control 102) and the current line number (control 103).
    virtual void Show(std::string_view stateName, int line) = 0;
    virtual void Close() = 0;
};

// What Show gets for a Format block.
inline constexpr std::string_view kFormatProgressName = "<format>";

}  // namespace tarnel
