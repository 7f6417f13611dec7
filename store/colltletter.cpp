/*
 * Finds and removes letters of the collection by address, and passes its items, growth step and
 * lower bound to and from the shared stream helpers.
 */
#include "store/colltletter.h"

namespace tarnel {

std::unique_ptr<TLetter> TCollTLetter::Remove(const TLetter* letter) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->get() != letter) continue;
        // Moved out before the erase, which would otherwise destroy the letter.
        std::unique_ptr<TLetter> out = std::move(*it);
        items_.erase(it);
        return out;
    }
    return nullptr;
}

void TCollTLetter::Write(TPStreamOut& os) const {
    WriteOwnedCollection(os, delta_, lowerBound_, items_);
}

void TCollTLetter::Read(TPStreamIn& is) {
    TCollHeader h = ReadOwnedCollection(is, items_);
    delta_ = h.delta;
    lowerBound_ = h.lowerBound;
}

}  // namespace tarnel
