#include "exchange/scriptlanguage.h"

#include "platform/strings.h"

namespace tarnel {
namespace {

constexpr int kCommandBase = 2128;
constexpr int kVariableBase = 2064;
constexpr int kConfirmBase = 2256;
constexpr int kConditionBase = 2288;
constexpr int kProtocolBase = 2320;
constexpr int kFieldBase = 2049;

constexpr int kCommandCount = 19;
constexpr int kVariableCount = 10;
constexpr int kConfirmCount = 2;
constexpr int kConditionCount = 5;
constexpr int kProtocolCount = 5;
constexpr int kFieldCount = 3;

// The number n in first..last whose string (base + n) equals `word`, or -1 when none does.
int Lookup(std::string_view word, int base, int first, int last) {
    for (int n = first; n <= last; ++n)
        if (MatchesString(word, base + n)) return n;
    return -1;
}

std::string_view NameOf(int n, int base, int first, int last) {
    if (n < first || n > last) return "?";
    return LoadString(base + n);
}

}  // namespace

ScriptCommandType LookupCommand(std::string_view word) {
    int n = Lookup(word, kCommandBase, 0, kCommandCount - 1);
    return n < 0 ? ScriptCommandType::Invalid : static_cast<ScriptCommandType>(n);
}

ScriptVariable LookupVariable(std::string_view name) {
    int n = Lookup(name, kVariableBase, 1, kVariableCount);
    return n < 0 ? ScriptVariable::None : static_cast<ScriptVariable>(n);
}

ConfirmWhat LookupConfirm(std::string_view word) {
    int n = Lookup(word, kConfirmBase, 1, kConfirmCount);
    return n < 0 ? ConfirmWhat::None : static_cast<ConfirmWhat>(n);
}

IfCondition LookupCondition(std::string_view word) {
    int n = Lookup(word, kConditionBase, 1, kConditionCount);
    return n < 0 ? IfCondition::None : static_cast<IfCondition>(n);
}

TransferProtocol LookupProtocol(std::string_view word) {
    int n = Lookup(word, kProtocolBase, 1, kProtocolCount);
    return n < 0 ? TransferProtocol::Error : static_cast<TransferProtocol>(n);
}

std::string_view CommandName(ScriptCommandType type) {
    return NameOf(static_cast<int>(type), kCommandBase, 0, kCommandCount - 1);
}
std::string_view VariableName(ScriptVariable v) {
    return NameOf(static_cast<int>(v), kVariableBase, 1, kVariableCount);
}
std::string_view ConfirmName(ConfirmWhat w) {
    return NameOf(static_cast<int>(w), kConfirmBase, 1, kConfirmCount);
}
std::string_view ConditionName(IfCondition c) {
    return NameOf(static_cast<int>(c), kConditionBase, 1, kConditionCount);
}
std::string_view ProtocolName(TransferProtocol p) {
    return NameOf(static_cast<int>(p), kProtocolBase, 1, kProtocolCount);
}
std::string_view FieldName(FormatField f) {
    return NameOf(static_cast<int>(f), kFieldBase, 0, kFieldCount - 1);
}

std::optional<int16_t> ParseScriptNumber(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT16_MAX) return std::nullopt;
    return static_cast<int16_t>(value);
}

std::string ConvertPatternEscapes(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            char next = pattern[++i];
            out += next == 'n' ? '\r' : next;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace tarnel
