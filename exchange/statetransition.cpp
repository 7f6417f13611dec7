/*
 * Builds the three kinds of transition through one constructor and stores them in one record
 * format. Write and Read take the fields in the same order, so they must change together.
 */
#include "exchange/statetransition.h"

#include "exchange/sccfields.h"
#include "exchange/scriptlanguage.h"

namespace tarnel {

TStateTransition::TStateTransition(std::optional<std::string> pattern, int16_t seconds,
                                   std::string targetName)
    : pattern_(std::move(pattern)), seconds_(seconds), targetName_(StateName(targetName)) {}

TStateTransition TStateTransition::When(std::string pattern, std::string targetName) {
    return TStateTransition(std::move(pattern), -1, std::move(targetName));
}

std::unique_ptr<TStateTransition> TStateTransition::Timeout(int16_t seconds,
                                                            std::string targetName) {
    return std::make_unique<TStateTransition>(std::nullopt, seconds, std::move(targetName));
}

std::unique_ptr<TStateTransition> TStateTransition::CarrierLoss(std::string targetName) {
    return std::make_unique<TStateTransition>(std::string(kCarrierLossPattern), -1,
                                              std::move(targetName));
}

void TStateTransition::Write(TPStreamOut& os) const {
    WriteOptionalText(os, pattern_);
    // The sign survives the unsigned word: -1 is written as 65535 and Read casts it back to -1.
    os.WriteWord(static_cast<uint16_t>(seconds_));
    os.WriteShortString(targetName_);
}

void TStateTransition::Read(TPStreamIn& is) {
    pattern_ = ReadOptionalText(is);
    // This marks the stream but reading goes on, so the caller has to check the stream's state
    // afterwards.
    if (pattern_ && ConvertedPatternLength(*pattern_) > kPatternMax) is.SetState(StreamState::Bad);
    seconds_ = static_cast<int16_t>(is.ReadWord());
    targetName_ = ReadStateName(is);
    // A link set before the read would point to the old target; Resolve has to set it again.
    target_ = nullptr;
}

}  // namespace tarnel
