#include "store/colltletter.h"

namespace tarnel {

std::unique_ptr<TLetter> TCollTLetter::Remove(const TLetter* letter) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->get() != letter) continue;
        std::unique_ptr<TLetter> out = std::move(*it);
        items_.erase(it);
        return out;
    }
    return nullptr;
}

void TCollTLetter::Write(TPStreamOut& os) const {
    WriteCollHeader(os, {delta_, lowerBound_, static_cast<uint16_t>(items_.size())});
    for (const auto& l : items_) os.WritePointer(l.get());
}

void TCollTLetter::Read(TPStreamIn& is) {
    TCollHeader h = ReadCollHeader(is);
    delta_ = h.delta;
    lowerBound_ = h.lowerBound;
    for (uint16_t i = 0; i < h.count && is.Good(); ++i) {
        std::unique_ptr<TLetter> l = is.ReadOwned<TLetter>();
        if (!is.Good()) {
            if (l) is.Forget(l.get());
            break;
        }
        if (l) items_.push_back(std::move(l));
    }
}

}  // namespace tarnel
