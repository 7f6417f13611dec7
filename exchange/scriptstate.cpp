/*
 * Compares script states and moves them to and from their stream record. Write and Read go through
 * the fields in the same order, so a change to one needs the same change in the other. Read then
 * checks that each transition has the shape its place demands, because all three kinds share one
 * record type.
 */
#include "exchange/scriptstate.h"

#include "exchange/sccfields.h"

namespace tarnel {
namespace {

template <class T>
bool SameOptional(const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
    // Compares contents, not pointers; the test for both present comes before the two are
    // dereferenced.
    return (!a && !b) || (a && b && *a == *b);
}

template <class T>
void WriteOptional(TPStreamOut& os, const std::unique_ptr<T>& obj) {
    os.WriteWord(obj ? 1 : 0);
    if (obj) obj->Write(os);
}

template <class T>
std::unique_ptr<T> ReadOptional(TPStreamIn& is) {
    if (!ReadPresence(is)) return nullptr;
    auto obj = std::make_unique<T>();
    obj->Read(is);
    return obj;
}

// A record during which the stream went bad is dropped again, so the list holds complete ones: if
// the third of five fails, two remain.
template <class T>
void ReadList(TPStreamIn& is, std::vector<T>& list) {
    list.clear();
    uint16_t count = is.ReadWord();
    list.reserve(ReserveFor(is, count, T::kMinRecordSize));
    for (uint16_t i = 0; i < count && is.Good(); ++i) {
        list.emplace_back().Read(is);
        if (!is.Good()) list.pop_back();
    }
}

template <class T>
void WriteList(TPStreamOut& os, const std::vector<T>& list) {
    os.WriteWord(static_cast<uint16_t>(list.size()));
    for (const auto& obj : list)
        obj.Write(os);
}

}  // namespace

bool TScriptState::operator==(const TScriptState& o) const {
    return name_ == o.name_ && SameOptional(carrierLoss_, o.carrierLoss_) &&
           SameOptional(timeout_, o.timeout_) && SameOptional(transfer_, o.transfer_) &&
           commands_ == o.commands_ && whens_ == o.whens_;
}

void TScriptState::Write(TPStreamOut& os) const {
    os.WriteShortString(name_);
    WriteOptional(os, carrierLoss_);
    WriteOptional(os, timeout_);
    WriteOptional(os, transfer_);
    WriteList(os, commands_);
    WriteList(os, whens_);
}

void TScriptState::Read(TPStreamIn& is) {
    name_ = ReadStateName(is);
    carrierLoss_ = ReadOptional<TStateTransition>(is);
    timeout_ = ReadOptional<TStateTransition>(is);
    transfer_ = ReadOptional<TFileTransfer>(is);
    ReadList(is, commands_);
    ReadList(is, whens_);
    // Each transition in its own shape: a When has a pattern and no seconds, a time-out seconds
    // and no pattern, a carrier loss the one-space pattern.
    bool fits = true;
    if (carrierLoss_)
        fits = carrierLoss_->Pattern() == std::string(kCarrierLossPattern) &&
               carrierLoss_->Seconds() == -1;
    // The seconds of a time-out are not checked here; TScriptWindow::EnterState treats a negative
    // number as 0.
    if (timeout_) fits = fits && !timeout_->Pattern();
    for (const auto& when : whens_)
        fits = fits && when.Pattern() && !when.Pattern()->empty() && when.Seconds() == -1;
    // A misshapen state is reported like a damaged stream. The fields stay as read, so the caller
    // has to look at the stream before using them.
    if (!fits) is.SetState(StreamState::Bad);
}

}  // namespace tarnel
