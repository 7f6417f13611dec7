/*
 * Grows an address list with empty entries and streams it, so that At never meets a null entry
 * after reading.
 */
#include "store/colltsaddr.h"

namespace tarnel {

void TCollTSAddr::EnsureCount(size_t n) {
    while (items_.size() < n)
        items_.push_back(std::make_unique<TSAddr>());
}

void TCollTSAddr::Write(TPStreamOut& os) const {
    WriteCollHeader(os, {delta_, 0, static_cast<uint16_t>(items_.size())});
    for (const auto& e : items_)
        os.WritePointer(e.get());
}

void TCollTSAddr::Read(TPStreamIn& is) {
    items_.clear();
    TCollHeader h = ReadCollHeader(is);
    delta_ = h.delta;
    items_.reserve(ReserveFor(is, h.count, 1));
    for (uint16_t i = 0; i < h.count && is.Good(); ++i) {
        std::unique_ptr<TSAddr> e = is.ReadOwned<TSAddr>();
        if (!is.Good()) {
            // The entry is destroyed on leaving the loop, so the stream must drop its reference to
            // it first.
            if (e) is.Forget(e.get());
            break;
        }
        items_.push_back(e ? std::move(e) : std::make_unique<TSAddr>());
    }
}

}  // namespace tarnel
