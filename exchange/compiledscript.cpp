#include "exchange/compiledscript.h"

#include <limits>

namespace tarnel {
namespace {

constexpr size_t kMaxListSize = std::numeric_limits<uint16_t>::max();
// The least bytes a state record takes (an empty name, three absent parts, two empty lists).
constexpr size_t kMinStateRecord = 1 + 2 + 2 + 2 + 2 + 2;

}  // namespace

void TCompiledScript::AddState(std::unique_ptr<TScriptState> state) {
    byName_.try_emplace(state->Name(), state.get());
    states_.push_back(std::move(state));
}

void TCompiledScript::Clear() {
    formats_.clear();
    states_.clear();
    byName_.clear();
}

TScriptState* TCompiledScript::FindState(std::string_view name) const {
    auto it = byName_.find(name.substr(0, kStateNameMax));
    return it == byName_.end() ? nullptr : it->second;
}

bool TCompiledScript::Resolve(const std::function<void(const std::string&)>& missing) {
    bool complete = true;
    auto link = [&](const std::string& name) {
        TScriptState* s = FindState(name);
        if (!s) {
            complete = false;
            if (missing) missing(name);
        }
        return s;
    };
    for (const auto& state : states_) {
        for (const auto& when : state->Whens())
            when->SetTarget(link(when->TargetName()));
        for (const auto& cmd : state->Commands())
            if (cmd->Type() == ScriptCommandType::If)
                cmd->SetTarget(link(cmd->Text().value_or("")));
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
    byName_.reserve(states_.capacity());
    for (uint16_t i = 0; i < count && is.Good(); ++i) {
        auto state = std::make_unique<TScriptState>();
        state->Read(is);
        if (is.Good()) AddState(std::move(state));
    }
    if (!is.Good() || states_.empty()) {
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
