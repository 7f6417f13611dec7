/*
 * Keeps one constant table that pairs a command number with a short name and a one-sentence hint,
 * and finds entries in it by number. The table is built from string literals and never changes, so
 * a lookup needs no set-up. The pointer it hands out, and the strings behind it, stay valid until
 * the program ends, and the caller frees nothing. A command that has no entry gives null, so the
 * result has to be tested before its name or hint is read.
 */
#include "app/win/commandhints.h"

#include "app/commandids.h"

namespace tarnel {
namespace {

// The fields are filled by position: command, name, hint. Both texts have the same type, so
// swapping them would still compile and would show the sentence where the name belongs. The order
// of the entries doesn't matter to the lookup, except that the first of two entries for the same
// command would win.
const TCommandHint kHints[] = {
    {Cmd::ImportLetter, "Import Letter", "Read a letter from a text file onto the desktop"},
    {Cmd::ImportAddressBook, "Import Address Book",
     "Add the addresses of a tab-separated text file to the address book"},
    {Cmd::ExportLetter, "Export Letter", "Write the selected letter to a text file"},
    {Cmd::ExportAddressBook, "Export Address Book",
     "Write the address book to a tab-separated text file"},
    {Cmd::Backup, "Backup", "Copy the letters of chosen folders into a backup file"},
    {Cmd::Restore, "Restore", "Bring letters back from a backup file into their folders"},
    {Cmd::Print, "Print", "Print the selected letter"},
    {Cmd::PrinterSetup, "Printer Setup", "Choose the printer and its settings"},
    {Cmd::Preferences, "Preferences", "Set the default mail service, modem and letter settings"},
    {Cmd::Exit, "Exit", "Save the desktop and end Tarnel Mail"},
    {Cmd::EditUndo, "Undo", "Undo the last change to the text"},
    {Cmd::EditCut, "Cut", "Move the selected text to the clipboard"},
    {Cmd::EditCopy, "Copy", "Copy the selected text to the clipboard"},
    {Cmd::EditPaste, "Paste", "Insert the text of the clipboard"},
    {Cmd::EditDelete, "Delete", "Delete the selected text"},
    {Cmd::NewLetter, "New Letter", "Write a new letter"},
    {Cmd::CreateReply, "Create Reply", "Write a reply to the selected letter"},
    {Cmd::Forward, "Forward", "Write a new letter that passes the selected one on"},
    {Cmd::EditCc, "Edit CC", "Show or change who gets a copy of the letter"},
    {Cmd::DeleteLetter, "Delete Letter", "Delete the selected letter"},
    {Cmd::ToDesktop, "To Desktop", "Open the selected letter in a window of its own"},
    {Cmd::ToOutBox, "To Out Box", "Put the new letter into the Out Box for the next delivery"},
    {Cmd::ToFolder, "To Folder", "Move the letter into a folder"},
    {Cmd::GrabAddress, "Grab Address", "Add the sender of the letter to the address book"},
    {Cmd::DeliverLetter, "Deliver Letter", "Call the letter's mail service and send it now"},
    {Cmd::DeliverOutBox, "Deliver Out Box", "Call the mail services and send every Out Box letter"},
    {Cmd::Fetch, "Fetch", "Call the mail services you choose and fetch new mail"},
    {Cmd::FetchDefault, "Fetch from Default", "Call the default mail service and fetch new mail"},
    {Cmd::FetchAll, "Fetch from All", "Call every mail service in turn and fetch new mail"},
    {Cmd::Poll, "Poll", "Fetch mail by itself at set times"},
    {Cmd::AbortCall, "Abort Phone Connection", "Hang up the call that is running"},
    {Cmd::NewFolder, "New Folder", "Make a new folder for letters"},
    {Cmd::DeleteFolder, "Delete Folder", "Delete the active folder and its letters"},
    {Cmd::RenameFolder, "Rename Folder", "Give the active folder a new name"},
    {Cmd::Cascade, "Cascade", "Lay the open windows one over the other, each title showing"},
    {Cmd::Tile, "Tile", "Lay the open windows side by side"},
    {Cmd::ArrangeIcons, "Arrange Icons", "Line the window icons up along the bottom"},
    {Cmd::HelpContents, "Help Contents", "Show the contents of the help"},
    {Cmd::HelpOnContext, "Help on Context", "Show the help on the active window"},
    {Cmd::HelpDesktop, "Help on Desktop", "Show the help on the desktop and its windows"},
    {Cmd::HelpGettingStarted, "Getting Started", "Show the first steps with Tarnel Mail"},
    {Cmd::HelpOnHelp, "How to Use Help", "Show how the help window works"},
    {Cmd::About, "About Tarnel Mail", "Show the version of Tarnel Mail"},
};

}  // namespace

// A plain search from the top that stops at the first match: Cmd::Backup is found at the fifth
// entry.
const TCommandHint* CommandHint(int command) {
    // The loop variable has to be a reference, because its address is returned. With a copy, the
    // caller would get a pointer to a local that is gone.
    for (const TCommandHint& h : kHints)
        if (h.command == command) return &h;
    // Reached only after the whole table has been compared without a match.
    return nullptr;
}

}  // namespace tarnel
