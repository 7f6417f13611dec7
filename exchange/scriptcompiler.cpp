/*
 * Turns script source into states, transitions, transfers and commands by recursive descent over
 * the tokens of reader_. Compile runs the top level, which hands each state block to CompileState
 * and each format block to CompileFormat; CompileState in turn picks a method by the statement's
 * first word. Each statement method reads its arguments in order and leaves the reader past its
 * line before the result is attached to the state. The first error is kept in error_ and unwinds
 * to Compile by an exception. When lines_ is set, source lines are noted there alongside what is
 * compiled.
 */
#include "exchange/scriptcompiler.h"

#include "exchange/compileprogress.h"
#include "exchange/scriptlanguage.h"
#include "platform/stringids.h"

namespace tarnel {
namespace {

// Looks at the first character only, so a comment need not be separated from its mark by a blank.
bool IsComment(const std::string& token) {
    return !token.empty() && token[0] == kCommentChar;
}

}  // namespace

// Does not return, and callers depend on that: CompileTimeout, for one, dereferences its number
// right after the check that fails here. The message is stored before the throw because Failure
// itself carries nothing.
void TScriptCompiler::Fail(TScriptMessage msg) {
    error_ = std::move(msg);
    throw Failure{};
}

// Uses the line the reader is on now, so whether this is called before or after SkipLine changes
// the number reported.
void TScriptCompiler::FailOnLine(int id) {
    FailOnLine(id, reader_.LineNumber());
}

void TScriptCompiler::FailOnLine(int id, int line) {
    Fail(TScriptMessage{id, line, std::nullopt});
}

void TScriptCompiler::FailInState(int id, const std::string& state) {
    Fail(TScriptMessage{id, std::nullopt, state});
}

// With commentAllowed, a token over the length limit passes if it starts a comment, since the
// caller skips the rest of that line anyway. An empty token is not an error here: callers read it
// as the end of the file or as a missing argument.
std::string TScriptCompiler::Token(bool commentAllowed) {
    std::string token;
    if (!reader_.ReadToken(token) && !(commentAllowed && IsComment(token)))
        FailOnLine(StringId::TokenTooLong);
    return token;
}

void TScriptCompiler::Expect(std::string_view word, int id) {
    if (Token() != word) FailOnLine(id);
}

std::string TScriptCompiler::TargetName() {
    std::string name = Token();
    if (name.empty()) FailOnLine(StringId::ExpectingStateName);
    return name;
}

// On false, error_ says why, and the script keeps the states and formats added before the failure.
// A state that was still being compiled is dropped.
bool TScriptCompiler::Compile(TCompiledScript& script) {
    error_.reset();
    try {
        CompileTopLevel(script);
        // A read error looks like the end of the file to the reader; what was read is not the
        // whole script.
        if (reader_.ReadError()) Fail(TScriptMessage{StringId::CantOpenScript, {}, {}});
        if (script.Empty()) Fail(TScriptMessage{StringId::NoStates, {}, {}});
    } catch (const Failure&) {
        return false;
    }
    return true;
}

// An empty token between blocks is the normal end of the source; inside a state or a format block
// the end of the file is an error.
void TScriptCompiler::CompileTopLevel(TCompiledScript& script) {
    for (;;) {
        std::string token = Token(true);
        if (token.empty()) return;
        if (IsComment(token)) {
            reader_.SkipLine();
        } else if (token == ScriptWord::Begin) {
            // Taken before SkipLine moves the reader on, so that the source map points at the
            // Begin line itself.
            const int beginLine = reader_.LineNumber();
            std::string name = Token();
            reader_.SkipLine();
            if (progress_) progress_->Show(name, reader_.LineNumber());
            if (name.empty()) FailOnLine(StringId::ExpectingStateName);
            script.AddState(CompileState(name, beginLine));
        } else if (token == ScriptWord::Format) {
            if (progress_) progress_->Show(kFormatProgressName, reader_.LineNumber());
            CompileFormat(script);
        } else if (token == ScriptWord::Alias) {
            std::string name = Token();
            if (name.empty()) FailOnLine(StringId::ExpectingStateName);
            std::string text = Token();
            // Aliases go to the reader and leave no trace in the compiled script.
            reader_.AddAlias(name, text);
            reader_.SkipLine();
        } else {
            FailOnLine(StringId::ExpectingAliasName);
        }
    }
}

// Works on raw lines, not tokens, so comment marks and command words inside the block are plain
// text. The closing line is consumed by ReadRawLine, which is why no SkipLine follows.
void TScriptCompiler::CompileFormat(TCompiledScript& script) {
    std::string line;
    for (;;) {
        auto result = reader_.ReadRawLine(line);
        if (result == TScriptReader::RawLine::EndOfFile) Fail({StringId::UnexpectedEof, {}, {}});
        // Tested before the length, so an overlong line that begins with the end word still closes
        // the block.
        if (line.starts_with(ScriptWord::EndFormat)) return;
        // The line feed has been read: the long line is the one before.
        if (result == TScriptReader::RawLine::TooLong)
            FailOnLine(StringId::FormatLineTooLong, reader_.LineNumber() - 1);
        if (line.empty()) continue;
        script.AddFormat(line);
        if (lines_) lines_->formats.push_back(reader_.LineNumber() - 1);
    }
}

// The state belongs to this method until End returns it, so a failure half-way frees it. Its line
// record is also handed over at End, which leaves no map entry for an unfinished state.
std::unique_ptr<TScriptState> TScriptCompiler::CompileState(const std::string& name,
                                                            int beginLine) {
    auto state = std::make_unique<TScriptState>(name);
    TScriptSourceMap::State where;
    where.begin = beginLine;
    for (;;) {
        std::string token = Token(true);
        // Read before the statement is compiled, because the methods below skip to the next line.
        const int line = reader_.LineNumber();
        if (token.empty()) Fail({StringId::UnexpectedEof, {}, {}});
        if (IsComment(token)) {
            reader_.SkipLine();
            continue;
        }
        if (token == ScriptWord::End) {
            reader_.SkipLine();
            if (lines_) lines_->states.push_back(std::move(where));
            return state;
        }
        switch (ScriptCommandType type = LookupCommand(token)) {
            case ScriptCommandType::When:
                CompileWhen(*state);
                where.whens.push_back(line);
                break;
            case ScriptCommandType::Timeout:
                CompileTimeout(*state);
                where.timeout = line;
                break;
            case ScriptCommandType::CarrierLoss:
                CompileCarrierLoss(*state);
                where.carrierLoss = line;
                break;
            case ScriptCommandType::Upload:
                CompileTransfer(*state, TransferDirection::Upload);
                where.transfer = line;
                break;
            case ScriptCommandType::Download:
                CompileTransfer(*state, TransferDirection::Download);
                where.transfer = line;
                break;
            // Unknown words arrive here too, as Invalid, and CompileCommand rejects them.
            default:
                CompileCommand(*state, type);
                where.commands.push_back(line);
                break;
        }
    }
}

void TScriptCompiler::CompileWhen(TScriptState& state) {
    std::string pattern = Token();
    if (pattern.empty()) FailOnLine(StringId::ExpectingPattern);
    // The limit applies to the converted length, not to the number of characters written in the
    // source.
    if (ConvertedPatternLength(pattern) > kPatternMax) FailOnLine(StringId::PatternTooLong);
    Expect(ScriptWord::Goto, StringId::ExpectingGoto);
    std::string target = TargetName();
    reader_.SkipLine();
    state.AddWhen(TStateTransition::When(std::move(pattern), std::move(target)));
}

void TScriptCompiler::CompileTimeout(TScriptState& state) {
    // A second Timeout is refused before its arguments are read, and the message names the state
    // instead of a line.
    if (state.Timeout()) FailInState(StringId::MultipleTimeouts, state.Name());
    std::string seconds = Token();
    if (seconds.empty()) FailOnLine(StringId::ExpectingTimeout);
    Expect(ScriptWord::Goto, StringId::ExpectingGoto);
    std::string target = TargetName();
    reader_.SkipLine();
    // Converted only now, so a bad number reports the line after the statement, as it always has.
    auto value = ParseScriptNumber(seconds);
    if (!value) FailOnLine(StringId::ExpectingTimeout);
    state.SetTimeout(TStateTransition::Timeout(*value, std::move(target)));
}

void TScriptCompiler::CompileCarrierLoss(TScriptState& state) {
    if (state.CarrierLoss()) FailInState(StringId::MultipleCarrierHandlers, state.Name());
    Expect(ScriptWord::Goto, StringId::ExpectingGoto);
    std::string target = TargetName();
    reader_.SkipLine();
    state.SetCarrierLoss(TStateTransition::CarrierLoss(std::move(target)));
}

// Accepts at most one option between the protocol and Then: a marker for an Ascii download, or
// StripCR or StripLF for an upload. With both strip words, the second one fails where Then is
// expected.
void TScriptCompiler::CompileTransfer(TScriptState& state, TransferDirection direction) {
    TransferProtocol protocol = LookupProtocol(Token());
    if (protocol == TransferProtocol::Error) FailOnLine(StringId::InvalidProtocol);
    auto transfer = std::make_unique<TFileTransfer>(direction, protocol);
    std::string token = Token();
    if (token != ScriptWord::Then) {
        const bool upload = direction == TransferDirection::Upload;
        if (!upload && protocol == TransferProtocol::Ascii && !token.empty())
            transfer->SetMarker(token);
        else if (upload && token == ScriptWord::StripCR)
            transfer->SetStripCR(true);
        else if (upload && token == ScriptWord::StripLF)
            transfer->SetStripLF(true);
        else
            FailOnLine(StringId::ExpectingThen);
        Expect(ScriptWord::Then, StringId::ExpectingThen);
    }
    transfer->SetSuccessName(Token());
    Expect(ScriptWord::Else, StringId::ExpectingElse);
    transfer->SetFailureName(Token());
    reader_.SkipLine();
    state.SetTransfer(std::move(transfer));
}

void TScriptCompiler::CompileCommand(TScriptState& state, ScriptCommandType type) {
    TScriptCommand cmd(type);
    switch (type) {
        // Needs no break, since FailOnLine throws.
        case ScriptCommandType::Invalid:
            FailOnLine(StringId::InvalidCommand);
        case ScriptCommandType::Transmit:
            CompileTransmit(cmd);
            break;
        case ScriptCommandType::CreateCC:
            CompileCreateCC(cmd);
            break;
        case ScriptCommandType::Confirm:
            CompileConfirm(cmd);
            break;
        case ScriptCommandType::If:
            CompileIf(cmd);
            break;
        case ScriptCommandType::Caption:
            cmd.SetText(Token());
            break;
        case ScriptCommandType::Control:
            CompileControl(cmd);
            break;
        // Commands without arguments; whatever else stands on their line is skipped below.
        default:
            break;
    }
    reader_.SkipLine();
    // CompileControl has changed the type to Transmit by now, so no Control command reaches the
    // state.
    state.AddCommand(std::move(cmd));
}

// Limiters come before the text. Each one read replaces the limit set before it, and the first
// token that is not a limiter ends the statement.
void TScriptCompiler::CompileTransmit(TScriptCommand& cmd) {
    for (;;) {
        std::string token = Token();
        if (!token.empty() && token[0] == kLimiterOpen) {
            if (token.size() < 2 || token.back() != kLimiterClose)
                FailOnLine(StringId::InvalidLimiter);
            // Strips the two enclosing characters: a four-character token around 80 gives
            // substr(1, 2), which is "80". Zero is a valid limit, but negative numbers are refused
            // because -1 means that there is none.
            auto limit = ParseScriptNumber(std::string_view(token).substr(1, token.size() - 2));
            if (!limit || *limit < 0) FailOnLine(StringId::InvalidLimiter);
            cmd.SetNumber1(*limit);
            continue;
        }
        if (!token.empty() && token[0] == kVariableChar) {
            ScriptVariable v = LookupVariable(std::string_view(token).substr(1));
            if (v == ScriptVariable::None) FailOnLine(StringId::UnknownVariable);
            cmd.SetVariable(v);
        }
        // A variable's token is stored as well, with its leading mark.
        cmd.SetText(std::move(token));
        return;
    }
}

void TScriptCompiler::CompileCreateCC(TScriptCommand& cmd) {
    auto count = ParseScriptNumber(Token());
    auto size = ParseScriptNumber(Token());
    if (!count || !size) FailOnLine(StringId::InvalidCreateCC);
    Expect(ScriptWord::Delimiter, StringId::ExpectingDelimiter);
    std::string delimiter = Token();
    // The same bounds as in TScriptCommand::IsWellFormed; accepting more here would produce an
    // image that cannot be loaded again.
    if (delimiter.empty() || delimiter.size() > 2) FailOnLine(StringId::InvalidDelimiter);
    cmd.SetNumber1(*count);
    cmd.SetNumber2(*size);
    cmd.SetText(std::move(delimiter));
}

void TScriptCompiler::CompileConfirm(TScriptCommand& cmd) {
    ConfirmWhat what = LookupConfirm(Token());
    if (what == ConfirmWhat::None) FailOnLine(StringId::InvalidConditional);
    std::string success = Token();
    if (success == ScriptWord::Successful)
        cmd.SetSuccessful(true);
    else if (success == ScriptWord::Unsuccessful)
        cmd.SetSuccessful(false);
    else
        FailOnLine(StringId::ExpectingSuccessToken);
    cmd.SetConfirm(what);
}

void TScriptCompiler::CompileIf(TScriptCommand& cmd) {
    IfCondition condition = LookupCondition(Token());
    if (condition == IfCondition::None) FailOnLine(StringId::InvalidBranchCondition);
    Expect(ScriptWord::Then, StringId::ExpectingThen);
    cmd.SetCondition(condition);
    // IsWellFormed refuses an If whose name exceeds kStateNameMax, so the token passes through
    // StateName first.
    cmd.SetText(StateName(Token()));
}

// Reads a single character directly instead of a token, so a character with a meaning to the
// tokenizer can be named as well.
void TScriptCompiler::CompileControl(TScriptCommand& cmd) {
    reader_.SkipBlanks();
    int c = reader_.ReadChar();
    if (c == '\n' || c == TScriptReader::kEof) {
        // Put back before FailOnLine asks the reader for its line number.
        reader_.PutBack(c);
        FailOnLine(StringId::ExpectingControlChar);
    }
    // No case folding: "Control m" is code 45, not a carriage return.
    cmd.SetType(ScriptCommandType::Transmit);
    // "M" is 77 and gives 13, a carriage return; "?" is 63 and gives -1, which the mask turns into
    // 255.
    cmd.SetText(std::string(1, static_cast<char>((c - 64) & 0xFF)));
}

}  // namespace tarnel
