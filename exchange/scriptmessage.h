// One compile message: a string-table id and its one argument (a line number for "%d" texts, a
// state name for "%s" texts, nothing for the others). Shown in a warning box whose caption is
// string 139 "Script Error:".
#pragma once

#include <optional>
#include <string>

namespace tarnel {

class IMessageBox;

inline constexpr int kScriptErrorCaption = 139;

namespace ScriptMsg {
inline constexpr int MissingState = 137;
inline constexpr int UnexpectedEof = 138;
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
inline constexpr int CantOpenScript = 156;
inline constexpr int InvalidLimiter = 161;
inline constexpr int UnknownVariable = 162;
inline constexpr int InvalidCreateCC = 164;
inline constexpr int ExpectingDelimiter = 165;
inline constexpr int InvalidDelimiter = 166;
inline constexpr int ExpectingAliasName = 167;
inline constexpr int TokenTooLong = 168;
inline constexpr int PatternTooLong = 169;
inline constexpr int FormatLineTooLong = 170;
inline constexpr int ExpectingControlChar = 171;
inline constexpr int NoStates = 172;
}  // namespace ScriptMsg

struct TScriptMessage {
    int id = 0;
    std::optional<long> line;
    std::optional<std::string> name;

    // The message text as the box shows it.
    std::string Text() const;
    // Beeps and shows the warning box, or only beeps when `unattended`.
    void Show(IMessageBox& box, bool unattended) const;
};

}  // namespace tarnel
