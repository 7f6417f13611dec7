// The words of the script language and the numbers they compile to.
//
// A script names its statements, variables, conditions and protocols by words that live in the
// string table (so that they match exactly, case-sensitively, as the table writes them); the
// compiled form stores their numbers. The lookups below turn a token into its number, or into the
// "none" value of the enum when the token is not one of the words (Invalid, None, Error). The
// numbers are stored in ".scc" files: never renumber them.
//
// The compiler, the ".scc" reader, `tarnel dump` and the interpreter share these tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

// The statements of a state body, numbered as their names in the string table (2128 + n).
// When, Timeout, CarrierLoss, Upload and Download compile to transitions and transfers; the others
// compile to a TScriptCommand of that type, except Control, which is stored as Transmit. Invalid
// is what a word that names no statement gives.
enum class ScriptCommandType : uint16_t {
    When = 0,
    Transmit = 1,
    Cr = 2,
    NewLetter = 3,
    CreateCC = 4,
    Timeout = 5,
    Caption = 6,
    Dial = 7,
    Hangup = 8,
    Control = 9,
    Confirm = 10,
    If = 11,
    Exit = 12,
    NextIndex = 13,
    ClearIndex = 14,
    Break = 15,
    CarrierLoss = 16,
    Upload = 17,
    Download = 18,
    Invalid = 19,
};

// The variables a Transmit can send (string table 2064 + n). None: the command sends its text.
enum class ScriptVariable : uint16_t {
    None = 0,
    ServiceName = 1,
    YourName = 2,
    UserName = 3,
    Password = 4,
    MailId = 5,
    LetterDestUserName = 6,
    LetterSubject = 7,
    LetterCC = 8,
    LetterFileName = 9,
    Index = 10,
};

// What a Confirm reports (string table 2256 + n).
enum class ConfirmWhat : uint16_t { None = 0, LetterSent = 1, LetterReceived = 2 };

// The conditions of an If (string table 2288 + n).
enum class IfCondition : uint16_t {
    None = 0,
    Fetching = 1,
    MoreLetters = 2,
    LetterCC = 3,
    True = 4,
    False = 5,
};

// The transfer protocols of Upload and Download (string table 2320 + n; 0 "ERROR" is never
// accepted from a script).
enum class TransferProtocol : uint16_t {
    Error = 0,
    Xmodem = 1,
    Ymodem = 2,
    Kermit = 3,
    Zmodem = 4,
    Ascii = 5,
};

enum class TransferDirection : uint16_t { Upload = 0, Download = 1 };

// The fields a format line can pick out of a received letter (string table 2049 + n).
enum class FormatField { Name = 0, Uid = 1, Subject = 2 };

// Keywords that are not in the string table.
namespace ScriptWord {
inline constexpr std::string_view Begin = "Begin";
inline constexpr std::string_view End = "End";
inline constexpr std::string_view Format = "Format";
inline constexpr std::string_view EndFormat = "Endformat";
inline constexpr std::string_view Alias = "Alias";
inline constexpr std::string_view Goto = "Goto";
inline constexpr std::string_view Then = "Then";
inline constexpr std::string_view Else = "Else";
inline constexpr std::string_view Delimiter = "Delimiter";
inline constexpr std::string_view Successful = "Successful";
inline constexpr std::string_view Unsuccessful = "Unsuccessful";
inline constexpr std::string_view StripCR = "StripCR";
inline constexpr std::string_view StripLF = "StripLF";
}  // namespace ScriptWord

inline constexpr char kCommentChar = ';';
inline constexpr char kQuoteChar = '\'';
inline constexpr char kAliasChar = '%';
inline constexpr char kVariableChar = '$';
inline constexpr char kLimiterOpen = '(';
inline constexpr char kLimiterClose = ')';

// State names are significant to this many characters; longer names are cut.
inline constexpr size_t kStateNameMax = 31;
// A When pattern holds at most this many characters once its escapes are converted.
inline constexpr size_t kPatternMax = 128;
// A token, and a format line, holds at most this many characters.
inline constexpr size_t kTokenMax = 255;
inline constexpr size_t kFormatLineMax = 255;
// The pattern of a CarrierLoss transition.
inline constexpr std::string_view kCarrierLossPattern = " ";

ScriptCommandType LookupCommand(std::string_view word);
ScriptVariable LookupVariable(std::string_view name);  // the name without its "$"
ConfirmWhat LookupConfirm(std::string_view word);
IfCondition LookupCondition(std::string_view word);
TransferProtocol LookupProtocol(std::string_view word);  // never Error for a script word

// The word of a number, for listings; "?" for a number outside the table.
std::string_view CommandName(ScriptCommandType type);
std::string_view VariableName(ScriptVariable v);
std::string_view ConfirmName(ConfirmWhat w);
std::string_view ConditionName(IfCondition c);
std::string_view ProtocolName(TransferProtocol p);
std::string_view FieldName(FormatField f);

// A decimal integer that fits a signed 16-bit field: an optional sign and at least one digit,
// nothing else. nullopt when the text does not convert or is out of range.
std::optional<int16_t> ParseScriptNumber(std::string_view text);

// A When pattern as the line is matched against it: "\n" becomes a carriage return, a backslash
// and any other character becomes that character, a backslash at the very end stays.
std::string ConvertPatternEscapes(std::string_view pattern);
// The length of ConvertPatternEscapes(pattern), without building it.
size_t ConvertedPatternLength(std::string_view pattern);

// A state name as it is stored and compared: cut to kStateNameMax characters.
inline std::string StateName(std::string_view name) {
    return std::string(name.substr(0, kStateNameMax));
}

}  // namespace tarnel
