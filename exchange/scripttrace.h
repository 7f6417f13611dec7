// IScriptTrace: what a running script does, step by step, for whoever watches it (the replay
// prints it as its trace). Every call comes from the script window as the step happens; none may
// change the call.
#pragma once

#include <string_view>

namespace tarnel {

class TScriptCommand;
class TScriptState;

class IScriptTrace {
  public:
    virtual ~IScriptTrace() = default;
    virtual void StateEntered(const TScriptState& state) = 0;
    virtual void PatternArmed(std::string_view pattern) = 0;
    virtual void PatternMatched(std::string_view pattern) = 0;
    virtual void TimeoutFired(const TScriptState& state, int seconds) = 0;
    virtual void CarrierLossHandled(const TScriptState& state) = 0;
    virtual void CommandRun(const TScriptCommand& command) = 0;
};

}  // namespace tarnel
