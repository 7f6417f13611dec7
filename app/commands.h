// The command ids of the main menu and the ribbon, the window kinds that every child answers,
// and the help key that belongs to each kind.
//
// Commands are routed the classic way: a command goes to the active child window first and to
// the frame when the child does not handle it. Ids and kinds are stored in lists that windows
// send to the frame, so they keep their numbers.
#pragma once

#include <cstdint>
#include <string>

namespace tarnel {

namespace Cmd {
inline constexpr int NewLetter = 101;
inline constexpr int ImportLetter = 102;
inline constexpr int Exit = 103;
inline constexpr int Preferences = 104;
inline constexpr int Backup = 105;
inline constexpr int Restore = 106;
inline constexpr int ImportAddressBook = 107;
inline constexpr int ExportLetter = 108;
inline constexpr int ExportAddressBook = 109;
inline constexpr int Print = 110;
inline constexpr int PrinterSetup = 111;
inline constexpr int CreateReply = 201;
inline constexpr int DeleteLetter = 202;
inline constexpr int ToDesktop = 203;
inline constexpr int ToOutbox = 204;
inline constexpr int ToFolder = 205;
inline constexpr int Forward = 206;
inline constexpr int EditCC = 207;
inline constexpr int GrabAddress = 208;
inline constexpr int DeliverLetter = 301;
inline constexpr int DeliverOutBox = 302;
inline constexpr int Fetch = 303;
inline constexpr int FetchDefault = 304;
inline constexpr int AbortCall = 305;
inline constexpr int FetchAll = 306;
inline constexpr int Poll = 307;
inline constexpr int NewFolder = 401;
inline constexpr int DeleteFolder = 402;
inline constexpr int RenameFolder = 403;
inline constexpr int HelpContext = 998;
inline constexpr int About = 1001;
inline constexpr int HelpContents = 1002;
inline constexpr int HelpDesktop = 1003;
inline constexpr int HelpGettingStarted = 1004;
inline constexpr int HelpOnHelp = 1005;
// The edit commands, carried out by the focused edit control of the active child.
inline constexpr int EditUndo = 24325;
inline constexpr int EditCut = 24320;
inline constexpr int EditCopy = 24321;
inline constexpr int EditPaste = 24322;
inline constexpr int EditClear = 24323;
// The MDI arrangement commands of the Window menu.
inline constexpr int Cascade = 24337;
inline constexpr int Tile = 24336;
inline constexpr int ArrangeIcons = 24335;
}  // namespace Cmd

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
