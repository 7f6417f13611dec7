// The enabled or grayed state of every menu command, shared by the menu item and the ribbon
// button of the same command.
//
// Three things change states: a single command set by a window (SetOne), the list of the active
// child (ApplyList), and the busy table while a call runs (SetBusy). A list is a sequence of
// (command, state) pairs: state > 0 enables the command while that window is active, state <= 0
// grays it. Applying a new list first undoes the previous one and then applies the new one; while
// a call runs, the commands of the busy table are left alone in both steps so that a child's
// activation cannot enable what a call forbids.
//
// Undoing puts each listed command back to the state it had before the list was applied. For the
// usual list (commands that are grayed until a window enables them) that is the opposite of the
// listed state; but a window that lists a command as grayed (the In Box with nothing selected)
// must not leave it enabled for the next window, which setting "the opposite" would do. Every
// change is reported through the `apply` callback so that a view can mirror it; Enabled() answers
// from the table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

namespace tarnel {

struct TCommandState {
    uint16_t command;
    int16_t state;  // > 0 enabled, <= 0 grayed
};
using TCommandList = std::vector<TCommandState>;

// The busy table, in its order: the first entry is enabled while a call runs, the rest grayed.
std::span<const TCommandState> BusyTable();
bool InBusyTable(int command);

class TCommandStates {
  public:
    using Apply = std::function<void(int command, bool enabled)>;

    // Starts with every command enabled except `initiallyGrayed`.
    TCommandStates(std::vector<int> initiallyGrayed, Apply apply);

    // FRM_COMMANDSTATE: sets one command, busy or not.
    void SetOne(int command, bool gray);
    // FRM_COMMANDSTATES: undoes the current list, applies `list` and keeps it as the current one.
    void ApplyList(const TCommandList& list);
    // Forgets the current list without undoing it (the frame's set-up).
    void ClearList() { current_.clear(); }
    // Applies the busy table for a call starting (true) or ending (false).
    void SetBusy(bool busy);

    bool Busy() const { return busy_; }
    // Commands never set are enabled.
    bool Enabled(int command) const;
    const TCommandList& CurrentList() const { return current_; }

  private:
    void Set(int command, bool enabled);

    std::map<int, bool> enabled_;
    TCommandList current_;
    std::map<int, bool> before_;  // the states the current list replaced
    bool busy_ = false;
    Apply apply_;
};

}  // namespace tarnel
