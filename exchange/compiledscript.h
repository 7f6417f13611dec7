// A compiled script: the format lines and the states, ready for the interpreter.
//
// The first state is where every run starts. Names link states: after a compile or a reload,
// Resolve points every transition, If command and file transfer at the first state of that name
// and reports each name that matches none ("Missing State: %s"); the script can run only when
// nothing was missing. Format lines are kept exactly as written, in file order, shared by all
// Format blocks of the script; the interpreter matches received letter lines against them.
//
// The ".scc" file is this object's image: word count and that many format lines (short strings),
// word count and that many state records (see TScriptState), no version byte and no object
// prefixes. ReadScc accepts only a complete image with at least one state; anything else leaves
// the script empty. Lists with more than 65535 entries do not fit the image: such a script is
// compiled and run but not cached (CanBeCached).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/scriptstate.h"
#include "stream/binstream.h"
#include "stream/pstream.h"

namespace tarnel {

class TCompiledScript {
  public:
    const std::vector<std::string>& Formats() const { return formats_; }
    const std::vector<std::unique_ptr<TScriptState>>& States() const { return states_; }
    // The start state, or null for an empty script.
    TScriptState* StartState() const { return states_.empty() ? nullptr : states_.front().get(); }
    bool Empty() const { return states_.empty(); }

    void AddFormat(std::string line) { formats_.push_back(std::move(line)); }
    void AddState(std::unique_ptr<TScriptState> state);
    void Clear();

    // The first state whose name equals `name` cut to 31 characters, or null.
    TScriptState* FindState(std::string_view name) const;

    // Links every name, in state order and within a state: When transitions, If commands, the
    // transfer's success and failure names, the timeout, the carrier loss. Calls `missing` with
    // each name that matches no state (as often as it occurs) and returns whether none did.
    bool Resolve(const std::function<void(const std::string&)>& missing);

    bool CanBeCached() const;
    void WriteScc(TPStreamOut& os) const;
    // Replaces the contents with the image read from `is`. False (and an empty script) when the
    // stream went bad before the last state, or the image holds no state.
    bool ReadScc(TPStreamIn& is);

    // Same format lines and states.
    bool operator==(const TCompiledScript& o) const;

  private:
    std::vector<std::string> formats_;
    std::vector<std::unique_ptr<TScriptState>> states_;
    // The first state of each name, for lookups in scripts with thousands of states: an open
    // addressing table (a power of two in size, at most half full) of name hashes and states. A
    // slot keeps a copy of the name, so that a probe reads no state.
    struct Slot {
        size_t hash = 0;
        TScriptState* state = nullptr;
        uint8_t length = 0;
        char name[kStateNameMax] = {};
    };
    TScriptState* Lookup(std::string_view name, size_t hash) const;
    void Index(TScriptState* state, size_t hash);
    std::vector<Slot> index_;
    size_t indexed_ = 0;
};

}  // namespace tarnel
