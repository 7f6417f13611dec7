// One state of a compiled script: what runs when the script enters it, and the ways out.
//
// Entering a state (the interpreter's job) runs its commands in source order, starts its file
// transfer if it has one, and otherwise arms its When patterns (in source order), its Timeout
// and its CarrierLoss handler. A state owns everything below it: at most one carrier-loss
// transition, one timeout, one file transfer, and the lists of commands and When transitions
// (held by value: their addresses stay put once the script is compiled or reloaded). Their
// targets point at other states of the same TCompiledScript once it has resolved the names.
//
// ".scc" record (no object prefixes): short string name; word 1 and a transition record, or word
// 0, for the carrier loss; the same for the timeout; word 1 and a file-transfer record, or word 0;
// word count and that many command records; word count and that many transition records. Read
// stops as soon as the stream goes bad and leaves what it read so far; a count larger than the
// rest of the file only makes the stream bad, it reserves nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "exchange/filetransfer.h"
#include "exchange/scriptcommand.h"
#include "exchange/statetransition.h"
#include "stream/pstream.h"

namespace tarnel {

class TScriptState final : public TPersistent {
  public:
    static constexpr std::string_view kStreamableName = "TScriptState";

    TScriptState() = default;
    explicit TScriptState(std::string_view name) : name_(StateName(name)) {}

    const std::string& Name() const { return name_; }
    const TStateTransition* CarrierLoss() const { return carrierLoss_.get(); }
    const TStateTransition* Timeout() const { return timeout_.get(); }
    const TFileTransfer* Transfer() const { return transfer_.get(); }
    const std::vector<TScriptCommand>& Commands() const { return commands_; }
    const std::vector<TStateTransition>& Whens() const { return whens_; }
    // For linking targets; the lists are not to grow once the script is complete.
    std::vector<TScriptCommand>& Commands() { return commands_; }
    std::vector<TStateTransition>& Whens() { return whens_; }

    TStateTransition* CarrierLoss() { return carrierLoss_.get(); }
    TStateTransition* Timeout() { return timeout_.get(); }
    TFileTransfer* Transfer() { return transfer_.get(); }

    void SetCarrierLoss(std::unique_ptr<TStateTransition> t) { carrierLoss_ = std::move(t); }
    void SetTimeout(std::unique_ptr<TStateTransition> t) { timeout_ = std::move(t); }
    // A later transfer replaces an earlier one.
    void SetTransfer(std::unique_ptr<TFileTransfer> t) { transfer_ = std::move(t); }
    void AddCommand(TScriptCommand c) { commands_.push_back(std::move(c)); }
    void AddWhen(TStateTransition t) { whens_.push_back(std::move(t)); }

    // Same names, fields and lists (targets are not compared).
    bool operator==(const TScriptState& o) const;

    std::string StreamableName() const override { return std::string(kStreamableName); }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  private:
    std::string name_;
    std::unique_ptr<TStateTransition> carrierLoss_;
    std::unique_ptr<TStateTransition> timeout_;
    std::unique_ptr<TFileTransfer> transfer_;
    std::vector<TScriptCommand> commands_;
    std::vector<TStateTransition> whens_;
};

}  // namespace tarnel
