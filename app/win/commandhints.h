// What each command is called and what it does, for the hints a new user reads: the tooltip of a
// ribbon button (the command's name and its shortcut) and the status tip that the status line
// shows while a menu item or a button is under the pointer.
#pragma once

namespace tarnel {

struct TCommandHint {
    int command;
    const char* name;  // short name, as a tooltip shows it
    const char* hint;  // one sentence on what it does
};

// The hint of `command`, or null for a command without one.
const TCommandHint* CommandHint(int command);

}  // namespace tarnel
