/*
 * Turns script words into numbers and back through string tables, and reads the script's numbers
 * and pattern escapes. A table is loaded at its first use and then shared by its lookup and its
 * name function, so both directions agree. A lookup that finds nothing returns the enum's none
 * value; a name outside the table is "?".
 */
#include "exchange/scriptlanguage.h"

#include <vector>

#include "platform/strings.h"

namespace tarnel {
namespace {

// The word for number n is string base + n: Zmodem, number 4, is string 2324.
constexpr int kCommandBase = 2128;
constexpr int kVariableBase = 2064;
constexpr int kConfirmBase = 2256;
constexpr int kConditionBase = 2288;
constexpr int kProtocolBase = 2320;
constexpr int kFieldBase = 2049;

// Commands and fields are numbered from 0, so their last number is count - 1; the other tables
// start at 1 because 0 is their none value. Invalid (19) lies just past the commands.
constexpr int kCommandCount = 19;
constexpr int kVariableCount = 10;
constexpr int kConfirmCount = 2;
constexpr int kConditionCount = 5;
constexpr int kProtocolCount = 5;
constexpr int kFieldCount = 3;

// The words of one table (string ids base + first .. base + last), loaded once: keyword lookups
// run for every line of every script.
struct WordTable {
    int base, first, last;
    // These are views, not copies, so the text behind LoadString must outlive the table.
    std::vector<std::string_view> words;
    WordTable(int b, int f, int l) : base(b), first(f), last(l) {
        for (int n = first; n <= last; ++n)
            words.push_back(LoadString(base + n));
    }
    // The number whose word equals `word` exactly, or -1.
    int Find(std::string_view word) const {
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i] == word) return first + static_cast<int>(i);
        return -1;
    }
    // The range check must precede the subtraction: Name(0) on a table starting at 1 would index
    // words[-1].
    std::string_view Name(int n) const {
        return n < first || n > last ? std::string_view("?") : words[n - first];
    }
};

const WordTable& Commands() {
    static const WordTable t(kCommandBase, 0, kCommandCount - 1);
    return t;
}
const WordTable& Variables() {
    static const WordTable t(kVariableBase, 1, kVariableCount);
    return t;
}
const WordTable& Confirms() {
    static const WordTable t(kConfirmBase, 1, kConfirmCount);
    return t;
}
const WordTable& Conditions() {
    static const WordTable t(kConditionBase, 1, kConditionCount);
    return t;
}
const WordTable& Protocols() {
    // Starting at 1 leaves string 2320 out, so a script that writes that word gets Error as for an
    // unknown one.
    static const WordTable t(kProtocolBase, 1, kProtocolCount);
    return t;
}
const WordTable& Fields() {
    static const WordTable t(kFieldBase, 0, kFieldCount - 1);
    return t;
}

}  // namespace

ScriptCommandType LookupCommand(std::string_view word) {
    int n = Commands().Find(word);
    return n < 0 ? ScriptCommandType::Invalid : static_cast<ScriptCommandType>(n);
}

ScriptVariable LookupVariable(std::string_view name) {
    int n = Variables().Find(name);
    return n < 0 ? ScriptVariable::None : static_cast<ScriptVariable>(n);
}

ConfirmWhat LookupConfirm(std::string_view word) {
    int n = Confirms().Find(word);
    return n < 0 ? ConfirmWhat::None : static_cast<ConfirmWhat>(n);
}

IfCondition LookupCondition(std::string_view word) {
    int n = Conditions().Find(word);
    return n < 0 ? IfCondition::None : static_cast<IfCondition>(n);
}

TransferProtocol LookupProtocol(std::string_view word) {
    int n = Protocols().Find(word);
    return n < 0 ? TransferProtocol::Error : static_cast<TransferProtocol>(n);
}

std::string_view CommandName(ScriptCommandType type) {
    return Commands().Name(static_cast<int>(type));
}
std::string_view VariableName(ScriptVariable v) {
    return Variables().Name(static_cast<int>(v));
}
std::string_view ConfirmName(ConfirmWhat w) {
    return Confirms().Name(static_cast<int>(w));
}
std::string_view ConditionName(IfCondition c) {
    return Conditions().Name(static_cast<int>(c));
}
std::string_view ProtocolName(TransferProtocol p) {
    return Protocols().Name(static_cast<int>(p));
}
std::string_view FieldName(FormatField f) {
    return Fields().Name(static_cast<int>(f));
}

std::optional<int16_t> ParseScriptNumber(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Empty text or a lone sign has no digit.
    if (i == text.size()) return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Stopping here keeps value from overflowing on long input. 32768 must still pass, since
        // "-32768" fits.
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    // Refuses "32768" and "+32768", which the loop let through.
    if (value > INT16_MAX) return std::nullopt;
    return static_cast<int16_t>(value);
}

std::string ConvertPatternEscapes(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A backslash in last place has nothing to escape and is copied as it is.
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            char next = pattern[++i];
            out += next == 'n' ? '\r' : next;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Must step over escapes exactly as ConvertPatternEscapes does: the four characters a\nb count as
// 3.
size_t ConvertedPatternLength(std::string_view pattern) {
    size_t n = 0;
    for (size_t i = 0; i < pattern.size(); ++i, ++n)
        if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    return n;
}

}  // namespace tarnel
