// The script lint: what a script that compiles may still do wrong at run time, found by reading
// its compiled states and their source lines (TScriptSourceMap). Each warning names the line it
// is about:
//
//   Unreachable   a state no run can enter: no When, Timeout, CarrierLoss, If or transfer of a
//                 state that runs leads to it (an If FALSE never does, nor anything a state has
//                 after its Exit, Hangup or If TRUE).
//   WaitForever   a state that waits for its When patterns (or for nothing) with neither a
//                 Timeout nor a CarrierLoss: a host that goes quiet keeps the call up for good.
//   PatternSpace  a state with more Whens than the 11 pattern slots: the 12th and later are
//                 skipped ("Out of Pattern Space").
//   BusyLoop      a loop of If jumps that waits nowhere and that nothing in it can end: TRUE and
//                 FETCHING never change during a call, MORE_LETTERS only with a NewLetter in the
//                 loop, LETTER.CC only with a CreateCC in it.
//   DeadFormat    a format line that never picks a field: it names none of $NAME$, $UID$ and
//                 $SUBJECT$, or a field follows one that takes the rest of the line.
//   DeadConfirm   a Confirm that never runs: its state is never entered, or an Exit, Hangup or
//                 If TRUE comes before it.
//
// The script must have compiled and its names linked; the lint changes nothing.
#pragma once

#include <string>
#include <vector>

#include "exchange/compiledscript.h"
#include "exchange/scriptsourcemap.h"

namespace tarnel {

enum class LintKind { Unreachable, WaitForever, PatternSpace, BusyLoop, DeadFormat, DeadConfirm };

struct TLintWarning {
    LintKind kind;
    int line = 0;
    std::string text;
};

// The warnings in line order (a line may have more than one).
std::vector<TLintWarning> LintScript(const TCompiledScript& script, const TScriptSourceMap& lines);

}  // namespace tarnel
