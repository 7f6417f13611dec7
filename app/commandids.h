// The command ids of the main menu, the accelerators and the tool ribbon. They are stored (menu
// and ribbon state lists) and compared, so they keep their numbers.
#pragma once

namespace tarnel::Cmd {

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
inline constexpr int ToOutBox = 204;
inline constexpr int ToFolder = 205;
inline constexpr int Forward = 206;
inline constexpr int EditCc = 207;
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

inline constexpr int HelpOnContext = 998;
inline constexpr int About = 1001;
inline constexpr int HelpContents = 1002;
inline constexpr int HelpDesktop = 1003;
inline constexpr int HelpGettingStarted = 1004;
inline constexpr int HelpOnHelp = 1005;

// The edit and window commands of the window framework.
inline constexpr int EditCut = 24320;
inline constexpr int EditCopy = 24321;
inline constexpr int EditPaste = 24322;
inline constexpr int EditDelete = 24323;
inline constexpr int EditUndo = 24325;
inline constexpr int ArrangeIcons = 24335;
inline constexpr int Tile = 24336;
inline constexpr int Cascade = 24337;

}  // namespace tarnel::Cmd
