// A way out of a script state: a When pattern, the state's Timeout or its CarrierLoss handler.
//
// The three kinds share one record and are told apart by where the state keeps them and by their
// fields: a When transition has its pattern as written in the script (escapes are converted when
// the interpreter registers it, see ConvertPatternEscapes) and seconds -1; a CarrierLoss has the
// pattern " " and seconds -1; a Timeout has no pattern and its seconds. The target state is named
// by targetName (at most 31 characters); Target() is null until TCompiledScript::Resolve links
// it, and it is never stored.
//
// ".scc" record: word 1 and the pattern as a short string, or word 0; word seconds; short string
// targetName. Read puts the stream in the bad state for a record no compile could have written
// (a bad presence flag, a pattern longer than 128 characters once converted).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "stream/pstream.h"

namespace tarnel {

class TScriptState;

class TStateTransition final : public TPersistent {
  public:
    static constexpr std::string_view kStreamableName = "TStateTransition";
    // The fewest bytes a record takes in a ".scc" file.
    static constexpr size_t kMinRecordSize = 2 + 2 + 1;

    TStateTransition() = default;
    TStateTransition(std::optional<std::string> pattern, int16_t seconds, std::string targetName);

    static TStateTransition When(std::string pattern, std::string targetName);
    static std::unique_ptr<TStateTransition> Timeout(int16_t seconds, std::string targetName);
    static std::unique_ptr<TStateTransition> CarrierLoss(std::string targetName);

    const std::optional<std::string>& Pattern() const { return pattern_; }
    int16_t Seconds() const { return seconds_; }
    const std::string& TargetName() const { return targetName_; }
    TScriptState* Target() const { return target_; }
    void SetTarget(TScriptState* state) { target_ = state; }

    bool operator==(const TStateTransition& o) const {
        return pattern_ == o.pattern_ && seconds_ == o.seconds_ && targetName_ == o.targetName_;
    }

    std::string StreamableName() const override { return std::string(kStreamableName); }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  private:
    std::optional<std::string> pattern_;
    int16_t seconds_ = -1;
    std::string targetName_;
    TScriptState* target_ = nullptr;
};

}  // namespace tarnel
