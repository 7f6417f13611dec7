// Where each part of a compiled script stands in its source: the line of every state's Begin, of
// each of its statements and of every format line. The compiler fills it when it is given one
// (TScriptCompiler's optional map); nothing at run time needs it, so it is not part of the ".scc"
// image. Entries follow the compiled lists one for one: states_[i] describes the script's i-th
// state, its commands and Whens in their order. A line is 0 where the state has no such part.
#pragma once

#include <vector>

namespace tarnel {

struct TScriptSourceMap {
    struct State {
        int begin = 0;
        int timeout = 0;
        int carrierLoss = 0;
        int transfer = 0;  // the Upload or Download that took effect (a later one replaces)
        std::vector<int> commands;
        std::vector<int> whens;
    };
    std::vector<State> states;
    std::vector<int> formats;
};

}  // namespace tarnel
