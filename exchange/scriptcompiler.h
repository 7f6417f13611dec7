// The compiler of script sources: reads a script through a TScriptReader and builds the states
// and format lines of a TCompiledScript.
//
// Top level: comments, "Begin name" ... "End" state blocks, "Format" ... "Endformat" blocks and
// "Alias name text" lines; a blank line (an empty first token) or the end of the file ends the
// script. Inside a state, one statement per line (see ScriptCommandType); a blank line or the end
// of the file there is "Unexpected end of file". The first error ends the compile: Compile
// returns false and Error() holds the message with the line number the reader had reached when
// the error was found. After each complete statement the rest of its line is ignored.
//
// Where the language leaves room, this compiler refuses rather than cuts: a token longer than
// 255 characters, a When pattern longer than 128 characters once its escapes are converted, a
// format line longer than 255 characters, a Control line without its character, a Transmit
// limiter below zero, numbers outside the signed 16-bit range, and a script with no state.
//
// Given a TScriptSourceMap, the compiler notes the line of every state, statement and format line
// it keeps (for the lint). The compiler does not link names (TCompiledScript::Resolve does) and
// touches no file but the reader's.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "exchange/compiledscript.h"
#include "exchange/scriptmessage.h"
#include "exchange/scriptreader.h"
#include "exchange/scriptsourcemap.h"

namespace tarnel {

class ICompileProgress;

class TScriptCompiler {
  public:
    // `progress` and `lines` may be null.
    TScriptCompiler(TScriptReader& reader, ICompileProgress* progress,
                    TScriptSourceMap* lines = nullptr)
        : reader_(reader), progress_(progress), lines_(lines) {}

    // Compiles from the reader's position to the end of the script, appending to `script`.
    // On failure `script` holds what was complete before the error and Error() says why.
    bool Compile(TCompiledScript& script);
    const std::optional<TScriptMessage>& Error() const { return error_; }

  private:
    struct Failure {};

    [[noreturn]] void Fail(TScriptMessage msg);
    [[noreturn]] void FailOnLine(int id);
    [[noreturn]] void FailOnLine(int id, int line);
    [[noreturn]] void FailInState(int id, const std::string& state);

    // The next token; a token longer than 255 characters fails the compile, except the first
    // token of a comment line when `commentAllowed`.
    std::string Token(bool commentAllowed = false);
    // The next token must be `word`, else the message `id`.
    void Expect(std::string_view word, int id);
    // A state name after Goto (fails with "expecting state name" when empty).
    std::string TargetName();

    void CompileTopLevel(TCompiledScript& script);
    void CompileFormat(TCompiledScript& script);
    std::unique_ptr<TScriptState> CompileState(const std::string& name, int beginLine);
    void CompileWhen(TScriptState& state);
    void CompileTimeout(TScriptState& state);
    void CompileCarrierLoss(TScriptState& state);
    void CompileTransfer(TScriptState& state, TransferDirection direction);
    void CompileCommand(TScriptState& state, ScriptCommandType type);
    void CompileTransmit(TScriptCommand& cmd);
    void CompileCreateCC(TScriptCommand& cmd);
    void CompileConfirm(TScriptCommand& cmd);
    void CompileIf(TScriptCommand& cmd);
    void CompileControl(TScriptCommand& cmd);

    TScriptReader& reader_;
    ICompileProgress* progress_;
    TScriptSourceMap* lines_;
    std::optional<TScriptMessage> error_;
};

}  // namespace tarnel
