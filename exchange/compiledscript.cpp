/*
 * Holds a script's states in file order beside a hash table of their names, links names to states,
 * and turns the whole into its binary image and back. AddState feeds both the list and the table,
 * FindState reads the table, and Resolve runs FindState over the names once all states are in. The
 * table keeps plain pointers to states that the list owns, so both have to be emptied together.
 * WriteScc narrows its counts to 16 bits, so CanBeCached has to be asked before it.
 */
#include "exchange/compiledscript.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tarnel {
namespace {

constexpr size_t kMaxListSize = std::numeric_limits<uint16_t>::max();
// The least bytes a state record takes (an empty name, three absent parts, two empty lists).
constexpr size_t kMinStateRecord = 1 + 2 + 2 + 2 + 2 + 2;

size_t HashName(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}

}  // namespace

TScriptState* TCompiledScript::Lookup(std::string_view name, size_t hash) const {
    if (index_.empty()) return nullptr;
    const size_t mask = index_.size() - 1;
    // Linear probing. The loop ends because Index keeps at least half of the slots empty. In a
    // table of 16, a hash of 31 starts at slot 15 and goes on at slot 0.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = index_[i];
        if (!slot.state) return nullptr;
        if (slot.hash == hash && std::string_view(slot.name, slot.length) == name)
            return slot.state;
    }
}

void TCompiledScript::Index(TScriptState* state, size_t hash) {
    // Grows before the table would pass half full: with 16 slots the ninth name gives (8 + 1) * 2
    // = 18, and the table doubles to 32. The old entries go back in with their stored hashes,
    // since each slot's place depends on the new mask.
    if ((indexed_ + 1) * 2 > index_.size()) {
        std::vector<Slot> old = std::move(index_);
        index_.assign(std::max<size_t>(16, old.size() * 2), Slot{});
        indexed_ = 0;
        for (const Slot& slot : old)
            if (slot.state) Index(slot.state, slot.hash);
    }
    const size_t mask = index_.size() - 1;
    size_t i = hash & mask;
    while (index_[i].state)
        i = (i + 1) & mask;
    Slot& slot = index_[i];
    slot.hash = hash;
    slot.state = state;
    slot.length = static_cast<uint8_t>(state->Name().size());
    std::memcpy(slot.name, state->Name().data(), slot.length);
    ++indexed_;
}

void TCompiledScript::AddState(std::unique_ptr<TScriptState> state) {
    const size_t hash = HashName(state->Name());
    // Only the first state of a name enters the table. A later duplicate stays in the list, where
    // it is linked and written like the others, but no lookup finds it.
    if (!Lookup(state->Name(), hash)) Index(state.get(), hash);
    states_.push_back(std::move(state));
}

void TCompiledScript::Clear() {
    formats_.clear();
    states_.clear();
    index_.clear();
    indexed_ = 0;
}

TScriptState* TCompiledScript::FindState(std::string_view name) const {
    name = name.substr(0, kStateNameMax);
    return Lookup(name, HashName(name));
}

bool TCompiledScript::Resolve(const std::function<void(const std::string&)>& missing) {
    bool complete = true;
    auto link = [&](const std::string& name) {
        TScriptState* s = FindState(name);
        if (!s) {
            // A miss does not end the walk, so one pass reports all missing names. The link that
            // asked gets a null target.
            complete = false;
            if (missing) missing(name);
        }
        return s;
    };
    for (const auto& state : states_) {
        for (auto& when : state->Whens())
            when.SetTarget(link(when.TargetName()));
        for (auto& cmd : state->Commands())
            if (cmd.Type() == ScriptCommandType::If) cmd.SetTarget(link(cmd.Text().value_or("")));
        if (TFileTransfer* t = state->Transfer()) {
            t->SetSuccessTarget(link(t->SuccessName()));
            t->SetFailureTarget(link(t->FailureName()));
        }
        if (TStateTransition* t = state->Timeout()) t->SetTarget(link(t->TargetName()));
        if (TStateTransition* t = state->CarrierLoss()) t->SetTarget(link(t->TargetName()));
    }
    return complete;
}

bool TCompiledScript::CanBeCached() const {
    // 65535 entries still fit a word; 65536 would be written as 0.
    if (formats_.size() > kMaxListSize || states_.size() > kMaxListSize) return false;
    for (const auto& s : states_)
        if (s->Commands().size() > kMaxListSize || s->Whens().size() > kMaxListSize) return false;
    return true;
}

void TCompiledScript::WriteScc(TPStreamOut& os) const {
    os.WriteWord(static_cast<uint16_t>(formats_.size()));
    for (const auto& line : formats_)
        os.WriteShortString(line);
    os.WriteWord(static_cast<uint16_t>(states_.size()));
    for (const auto& state : states_)
        state->Write(os);
}

bool TCompiledScript::ReadScc(TPStreamIn& is) {
    Clear();
    uint16_t count = is.ReadWord();
    formats_.reserve(ReserveFor(is, count, 1));
    for (uint16_t i = 0; i < count && is.Good(); ++i) {
        std::string line = is.ReadShortString();
        if (is.Good()) formats_.push_back(std::move(line));
    }
    count = is.ReadWord();
    states_.reserve(ReserveFor(is, count, kMinStateRecord));
    for (uint16_t i = 0; i < count && is.Good(); ++i) {
        auto state = std::make_unique<TScriptState>();
        state->Read(is);
        // AddState rebuilds the name table along the way. The links are not part of the image, so
        // Resolve has to run after a reload too.
        if (is.Good()) AddState(std::move(state));
    }
    // Bytes after the last state: the counts do not describe this file.
    if (!is.Good() || states_.empty() || !is.AtEnd()) {
        Clear();
        return false;
    }
    return true;
}

bool TCompiledScript::operator==(const TCompiledScript& o) const {
    if (formats_ != o.formats_ || states_.size() != o.states_.size()) return false;
    for (size_t i = 0; i < states_.size(); ++i)
        if (!(*states_[i] == *o.states_[i])) return false;
    return true;
}

}  // namespace tarnel
