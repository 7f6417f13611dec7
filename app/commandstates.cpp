/*
 * Keeps one enabled flag per command and sends each change after construction through Set, which
 * reports only real changes. `enabled_` holds the present states, `current_` the active window's
 * list and `before_` what its commands go back to. ApplyList restores from `before_` and then
 * refills it, while SetBusy overrides the busy commands and, when a call ends, renews their
 * entries in `before_`.
 */
#include "app/commandstates.h"

#include <algorithm>
#include <array>

#include "app/commands.h"

namespace tarnel {
namespace {

constexpr std::array<TCommandState, 22> kBusyTable{{
    {Cmd::AbortCall, 1},
    {Cmd::Fetch, 0},
    {Cmd::FetchAll, 0},
    {Cmd::FetchDefault, 0},
    {Cmd::Poll, 0},
    {Cmd::ImportLetter, 0},
    {Cmd::ImportAddressBook, 0},
    {Cmd::ExportLetter, 0},
    {Cmd::ExportAddressBook, 0},
    {Cmd::Backup, 0},
    {Cmd::Restore, 0},
    {Cmd::Print, 0},
    {Cmd::PrinterSetup, 0},
    {Cmd::Preferences, 0},
    {Cmd::EditCc, 0},
    {Cmd::DeleteLetter, 0},
    {Cmd::ToFolder, 0},
    {Cmd::GrabAddress, 0},
    {Cmd::NewFolder, 0},
    {Cmd::DeleteFolder, 0},
    {Cmd::RenameFolder, 0},
    {Cmd::About, 0},
}};

}  // namespace

std::span<const TCommandState> BusyTable() {
    return kBusyTable;
}

bool InBusyTable(int command) {
    return std::any_of(kBusyTable.begin(), kBusyTable.end(),
                       [command](const TCommandState& s) { return s.command == command; });
}

TCommandStates::TCommandStates(std::vector<int> initiallyGrayed, Apply apply)
    : apply_(std::move(apply)) {
    for (int c : initiallyGrayed)
        enabled_[c] = false;
}

void TCommandStates::Set(int command, bool enabled) {
    auto it = enabled_.find(command);
    // A command without an entry counts as enabled, so enabling it for the first time reports
    // nothing.
    bool was = it == enabled_.end() ? true : it->second;
    enabled_[command] = enabled;
    if (was != enabled && apply_) apply_(command, enabled);
}

bool TCommandStates::Enabled(int command) const {
    auto it = enabled_.find(command);
    return it == enabled_.end() ? true : it->second;
}

void TCommandStates::SetOne(int command, bool gray) {
    Set(command, !gray);
}

void TCommandStates::ApplyList(const TCommandList& list) {
    for (const TCommandState& s : current_) {
        if (busy_ && InBusyTable(s.command)) continue;
        auto it = before_.find(s.command);
        Set(s.command, it != before_.end() ? it->second : s.state <= 0);
    }
    before_.clear();
    for (const TCommandState& s : list) {
        if (busy_ && InBusyTable(s.command)) continue;
        // The state is saved before Set changes it. emplace keeps the first entry, so a command
        // listed twice still goes back to its state from before the list.
        before_.emplace(s.command, Enabled(s.command));
        Set(s.command, s.state > 0);
    }
    current_ = list;
}

void TCommandStates::SetBusy(bool busy) {
    busy_ = busy;
    for (const TCommandState& s : kBusyTable) {
        // One expression serves both directions: AbortCall (1) is enabled when busy and grayed
        // when idle, Fetch (0) the other way round.
        bool enabled = (s.state > 0) == busy;
        auto listed = std::find_if(current_.begin(), current_.end(),
                                   [&](const TCommandState& c) { return c.command == s.command; });
        if (!busy && listed != current_.end()) {
            // The call is over: the active window's list holds again for its commands, and
            // what they go back to when it goes is the idle state.
            before_[s.command] = enabled;
            enabled = listed->state > 0;
        }
        Set(s.command, enabled);
    }
}

}  // namespace tarnel
