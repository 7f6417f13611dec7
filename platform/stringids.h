// Names for the ids of the string table (resources/strings.inc), one name per text. Code that
// shows a message or a caption names it here, never by its number: the same number declared in
// several files drifts, and one local name ("confirm delete") came to mean three texts.
//
// Ids that cross a file or a library boundary as numbers (the command ids of the menus, the
// control ids of dialogs) are not strings and live with their owners.
#pragma once

namespace tarnel::StringId {

// File-system errors by error code, shown inside CannotWriteFile.
inline constexpr int InternalError = 1;
inline constexpr int WriteFault = 29;

// Files, selection lists, backup and restore.
inline constexpr int FileExistsOverwrite = 36;
inline constexpr int SelectionFailed = 37;
inline constexpr int CannotWriteFile = 40;
inline constexpr int InvalidDateRange = 41;
inline constexpr int NoFoldersSelected = 44;
inline constexpr int NotABackup = 47;
inline constexpr int UnknownServices = 48;

// Message box captions.
inline constexpr int ErrorCaption = 49;       // "Error:"
inline constexpr int ErrorCaptionPlain = 50;  // "Error"
inline constexpr int WarningCaption = 51;
inline constexpr int ConfirmCaption = 53;

// Post office, folders and import.
inline constexpr int ConfirmDeleteAddress = 65;
inline constexpr int ServiceInUse = 66;
inline constexpr int ScriptFilter = 67;
inline constexpr int OpenScriptTitle = 68;
inline constexpr int CreateErrorCaption = 69;
inline constexpr int FolderExists = 70;
inline constexpr int NoMoreFolders = 71;
inline constexpr int ConfirmDeleteFolder = 72;
inline constexpr int RenameFolderPrompt = 73;
inline constexpr int InvalidService = 74;
inline constexpr int NothingToBackup = 75;
inline constexpr int BackupFailedCaption = 76;
inline constexpr int TextFilter = 77;
inline constexpr int ImportLetterTitle = 78;

// The program's own file errors.
inline constexpr int FileAlreadyExists = 80;

// The desktop, selection captions and damaged data files.
inline constexpr int EmptyDesktop = 84;
inline constexpr int LetterToFolder = 85;
inline constexpr int FetchFrom = 87;
inline constexpr int FetchAllButton = 88;  // "Fetch &All"
inline constexpr int CorruptDesktop = 89;
inline constexpr int CorruptPostOffice = 90;
inline constexpr int CorruptAddressBook = 91;
inline constexpr int CorruptDesktopLetters = 92;
inline constexpr int CorruptFolder = 93;
inline constexpr int CorruptBackup = 94;

// Box and bundle captions for 0, 1 and more letters.
inline constexpr int InBoxCaption = 95;
inline constexpr int InBoxCaptionOne = 96;
inline constexpr int InBoxCaptionOther = 97;
inline constexpr int OutBoxCaption = 98;
inline constexpr int OutBoxCaptionOne = 99;
inline constexpr int OutBoxCaptionOther = 100;
inline constexpr int BundleCaptionOne = 101;
inline constexpr int BundleCaptionOther = 102;

// Letters, the mail exchange and the address book.
inline constexpr int NoValidAddress = 103;
inline constexpr int CcListEmpty = 104;
inline constexpr int NoUsableService = 112;
inline constexpr int ModemInUse = 113;
inline constexpr int Dialing = 114;
inline constexpr int ConfirmDeleteLetter = 115;
inline constexpr int ConfirmDeletePerson = 116;
inline constexpr int OversizeNotice = 122;
inline constexpr int ImportTooLong = 123;
inline constexpr int ExportFailed = 124;
inline constexpr int ExportLetterTitle = 125;
inline constexpr int AddressExists = 126;
inline constexpr int GrabOnlyReceived = 127;

// Opening the serial port.
inline constexpr int InvalidPort = 128;
inline constexpr int BadBaud = 130;
inline constexpr int BadByteSize = 131;
inline constexpr int DefaultParams = 132;
inline constexpr int PortInUse = 133;
inline constexpr int OutOfMemory = 134;
inline constexpr int CannotOpenPort = 135;

// Script compiling and running.
inline constexpr int MissingState = 137;
inline constexpr int UnexpectedEof = 138;
inline constexpr int ScriptErrorCaption = 139;
inline constexpr int MultipleTimeouts = 140;
inline constexpr int MultipleCarrierHandlers = 141;
inline constexpr int ExpectingElse = 142;
inline constexpr int ExpectingThen = 143;
inline constexpr int InvalidProtocol = 144;
inline constexpr int ExpectingStateName = 145;
inline constexpr int ExpectingGoto = 146;
inline constexpr int ExpectingPattern = 147;
inline constexpr int ExpectingTimeout = 148;
inline constexpr int InvalidBranchCondition = 149;
inline constexpr int ExpectingSuccessToken = 150;
inline constexpr int InvalidConditional = 151;
inline constexpr int InvalidCommand = 152;
inline constexpr int DeliveryAborted = 153;
inline constexpr int FetchAborted = 154;
inline constexpr int DialingFailed = 155;
inline constexpr int CantOpenScript = 156;
inline constexpr int CarrierLoss = 158;
inline constexpr int ModemErrorCaption = 160;
inline constexpr int InvalidLimiter = 161;
inline constexpr int UnknownVariable = 162;
inline constexpr int OutOfPatternSpace = 163;
inline constexpr int InvalidCreateCC = 164;
inline constexpr int ExpectingDelimiter = 165;
inline constexpr int InvalidDelimiter = 166;
inline constexpr int ExpectingAliasName = 167;
inline constexpr int TokenTooLong = 168;
inline constexpr int PatternTooLong = 169;
inline constexpr int FormatLineTooLong = 170;
inline constexpr int ExpectingControlChar = 171;
inline constexpr int NoStates = 172;

// Address book export and import.
inline constexpr int BookFilterOut = 1025;
inline constexpr int ExportBookTitle = 1026;
inline constexpr int BookFilterIn = 1027;
inline constexpr int ImportBookTitle = 1028;
inline constexpr int BookEntryExists = 1029;
inline constexpr int BookNoSuchService = 1030;
inline constexpr int BookUnknownFormat = 1031;
inline constexpr int BookTooManyErrors = 1032;
inline constexpr int BookImportErrorsCaption = 1033;

// Command line.
inline constexpr int UnknownOption = 4096;
inline constexpr int OptionExit = 4097;
inline constexpr int OptionFetchAll = 4098;
inline constexpr int OptionFetchDefault = 4099;
inline constexpr int OptionDeliverOutBox = 4100;
inline constexpr int OptionProfile = 4101;
inline constexpr int OptionIcon = 4102;

// The polling intervals in list order, TPollSchedule::kChoices of them from here.
inline constexpr int PollIntervalFirst = 4160;

// Password storage of the post office.
inline constexpr int PasswordsLost = 4300;
inline constexpr int KeyUnavailable = 4301;

}  // namespace tarnel::StringId
