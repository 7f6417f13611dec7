// Compile or reload: what a call does with its service's script before the port opens.
//
//  1. With the busy cursor on, the ".scc" image next to the script is reloaded when it is
//     current (see SccIsCurrent) and reads back whole, every count, name and field within what
//     the compiler writes; a damaged, truncated or stale image is ignored (a current one that does
//     not read back is named in the outcome, for the call's log).
//  2. Otherwise the script is compiled from source behind the compile dialog; a script that
//     cannot be opened is "Can't Open Script File". The first error ends the compile.
//  3. When nothing failed so far, every state name is linked; each one that matches no state is
//     reported ("Missing State: %s"), all of them, and the script cannot run.
//  4. A script compiled from source without error is written to its ".scc" image (atomically;
//     a failure to write is not reported), even when states were missing, so that the next call
//     reloads it and reports the same names until the script is changed. A compile that failed
//     writes nothing, and leaves no state in `script`.
//
// Messages go to `box` as warning boxes captioned "Script Error:" in the order they arise; an
// unattended compile only beeps. Returns the outcome with every message, for callers that log.
#pragma once

#include <string>
#include <vector>

#include "exchange/compiledscript.h"
#include "exchange/scriptmessage.h"
#include "exchange/scriptsourcemap.h"

namespace tarnel {

class IMessageBox;
class ICompileProgress;

struct TCompileOptions {
    IMessageBox* box = nullptr;            // null: messages are only returned
    ICompileProgress* progress = nullptr;  // null: nothing is shown
    bool unattended = false;               // no box is shown, the warning beep still sounds
    bool ignoreCache = false;              // compile from source even when the image is current
    TScriptSourceMap* lines = nullptr;     // filled with the source lines; implies ignoreCache
};

struct TCompileOutcome {
    bool ready = false;         // the script can run: compiled or reloaded, every name linked
    bool reloaded = false;      // it came from the ".scc" image
    bool imageWritten = false;  // a new ".scc" image was written
    std::string imageRejected;  // a current ".scc" image that did not read back, else empty
    std::vector<TScriptMessage> messages;
};

TCompileOutcome CompileScript(const std::string& scriptPath, TCompiledScript& script,
                              const TCompileOptions& options = {});

}  // namespace tarnel
