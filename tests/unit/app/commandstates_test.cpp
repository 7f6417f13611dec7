/*
 * Checks which menu commands are enabled as windows change and calls start and end. A test builds
 * a Fixture, feeds it window lists, busy changes or single settings, and then reads the kept state
 * or the map that mirrors what a view was told. Applying a list first undoes the one before it,
 * and during a call the busy table overrides the list for the commands it covers. The last test
 * stands apart and maps window kinds to help keys.
 */
#include "app/commandstates.h"

#include <gtest/gtest.h>

#include <map>

#include "app/commands.h"

namespace tarnel {
namespace {

// The callback captures `this`, so a Fixture must stay where it was built; a copy would still
// report into the first one's map.
struct Fixture {
    // Declared before `states` so that the map exists before the callback that writes to it and is
    // destroyed after it.
    std::map<int, bool> shown;  // what a view mirrors
    // Grayed at start as in the menu.
    TCommandStates states{{Cmd::DeleteLetter, Cmd::ToDesktop, Cmd::AbortCall, Cmd::DeleteFolder,
                           Cmd::Print, Cmd::ExportLetter, Cmd::CreateReply, Cmd::Forward,
                           Cmd::EditCc, Cmd::GrabAddress, Cmd::ToFolder},
                          [this](int c, bool on) { shown[c] = on; }};
};

// All nine commands are also in the Fixture's grayed set, so without a list they are disabled and
// any enabling comes from this list.
const TCommandList kInBoxSelected = {
    {Cmd::DeleteLetter, 1}, {Cmd::ToDesktop, 1},   {Cmd::Forward, 1},
    {Cmd::CreateReply, 1},  {Cmd::ToFolder, 1},    {Cmd::ExportLetter, 1},
    {Cmd::Print, 1},        {Cmd::GrabAddress, 1}, {Cmd::EditCc, 1}};

TEST(CommandStates, SwitchingToAnEmptyListUndoesThePreviousOne) {
    Fixture f;
    f.states.ApplyList(kInBoxSelected);
    for (const auto& s : kInBoxSelected)
        EXPECT_TRUE(f.states.Enabled(s.command)) << s.command;
    f.states.ApplyList({});  // the post office window
    for (const auto& s : kInBoxSelected) {
        EXPECT_FALSE(f.states.Enabled(s.command)) << s.command;
        EXPECT_FALSE(f.shown[s.command]) << s.command;
    }
}

// Undoing works in both directions: DeleteFolder starts grayed and is grayed again, NewFolder
// starts enabled and is enabled again.
TEST(CommandStates, GrayedEntriesAreEnabledAgainWhenTheListGoes) {
    Fixture f;
    f.states.ApplyList({{Cmd::DeleteFolder, 1}, {Cmd::NewFolder, 0}});
    EXPECT_TRUE(f.states.Enabled(Cmd::DeleteFolder));
    EXPECT_FALSE(f.states.Enabled(Cmd::NewFolder));
    f.states.ApplyList({});
    EXPECT_FALSE(f.states.Enabled(Cmd::DeleteFolder));
    EXPECT_TRUE(f.states.Enabled(Cmd::NewFolder));
}

// Undoing a list cannot mean inverting its states: that would turn the zeros here into enabled
// commands once the Out Box list takes over. Print is grayed both at the start and in the list, so
// it has to stay grayed.
TEST(CommandStates, AGrayedListDoesNotLeaveCommandsEnabledForTheNextWindow) {
    Fixture f;
    TCommandList inBoxNothingSelected = kInBoxSelected;
    for (auto& s : inBoxNothingSelected)
        s.state = 0;
    f.states.ApplyList(inBoxNothingSelected);
    f.states.ApplyList({{Cmd::DeleteLetter, 0}, {Cmd::DeliverLetter, 0}});  // the Out Box
    for (int c : {Cmd::Print, Cmd::Forward, Cmd::CreateReply, Cmd::ToDesktop})
        EXPECT_FALSE(f.states.Enabled(c)) << c;
}

// The end of a call enables busy commands again, but a zero in the active list still wins for
// DeleteLetter. NewFolder is not in the list and simply comes back.
TEST(CommandStates, AfterACallTheActiveListHoldsAgain) {
    Fixture f;
    TCommandList inBoxNothingSelected = kInBoxSelected;
    for (auto& s : inBoxNothingSelected)
        s.state = 0;
    f.states.ApplyList(inBoxNothingSelected);
    f.states.SetBusy(true);
    f.states.SetBusy(false);
    EXPECT_FALSE(f.states.Enabled(Cmd::DeleteLetter));
    EXPECT_TRUE(f.states.Enabled(Cmd::NewFolder));
}

// AbortCall runs opposite to the rest of the table: it is enabled during a call and grayed after
// it.
TEST(CommandStates, BusyTableBothWays) {
    Fixture f;
    f.states.SetBusy(true);
    EXPECT_TRUE(f.states.Enabled(Cmd::AbortCall));
    for (int c : {Cmd::Preferences, Cmd::Backup, Cmd::About, Cmd::NewFolder, Cmd::Fetch})
        EXPECT_FALSE(f.states.Enabled(c)) << c;
    EXPECT_TRUE(f.states.Enabled(Cmd::NewLetter));  // not in the table
    f.states.SetBusy(false);
    EXPECT_FALSE(f.states.Enabled(Cmd::AbortCall));
    for (int c : {Cmd::Preferences, Cmd::Backup, Cmd::About, Cmd::NewFolder, Cmd::Fetch})
        EXPECT_TRUE(f.states.Enabled(c)) << c;
}

TEST(CommandStates, ActivationDuringACallLeavesBusyCommandsAlone) {
    Fixture f;
    f.states.SetBusy(true);
    f.states.ApplyList(kInBoxSelected);
    EXPECT_FALSE(f.states.Enabled(Cmd::DeleteLetter));  // busy: stays grayed
    EXPECT_TRUE(f.states.Enabled(Cmd::ToDesktop));      // not busy: follows the list
    f.states.ApplyList({});
    EXPECT_FALSE(f.states.Enabled(Cmd::DeleteLetter));
    EXPECT_FALSE(f.states.Enabled(Cmd::ToDesktop));
    // The list is empty by now, so the end of the call enables DeleteLetter although it was grayed
    // at the start.
    f.states.SetBusy(false);
    EXPECT_TRUE(f.states.Enabled(Cmd::DeleteLetter));
}

TEST(CommandStates, OnlyChangesReachTheView) {
    Fixture f;
    f.states.SetOne(Cmd::DeliverOutBox, true);
    // Emptying the map makes a repeated report visible: setting the same value again must leave it
    // empty.
    f.shown.clear();
    f.states.SetOne(Cmd::DeliverOutBox, true);
    EXPECT_TRUE(f.shown.empty());
    f.states.SetOne(Cmd::DeliverOutBox, false);
    EXPECT_TRUE(f.shown.at(Cmd::DeliverOutBox));
}

// The flag is what tells a new letter from an existing one. No window and a bundle share the
// desktop's key.
TEST(HelpKeys, ByKind) {
    EXPECT_EQ(HelpKeyForKind(WindowKind::None, false), "Desktop");
    EXPECT_EQ(HelpKeyForKind(WindowKind::Bundle, false), "Desktop");
    EXPECT_EQ(HelpKeyForKind(WindowKind::Letter, true), "New Letter Window");
    EXPECT_EQ(HelpKeyForKind(WindowKind::Letter, false), "Letter Window");
    EXPECT_EQ(HelpKeyForKind(WindowKind::InBox, false), "In Box");
    EXPECT_EQ(HelpKeyForKind(WindowKind::Folder, false), "Folders");
    EXPECT_EQ(HelpKeyForKind(WindowKind::PostOffice, false), "Post Office");
}

}  // namespace
}  // namespace tarnel
