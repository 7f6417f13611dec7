// A letter's list of address entries ("TCollTSAddr"): entry 0 the sender, 1 the recipient, 2 and
// up carbon copies. The list has no fixed maximum.
//
// Stored (stream form only) as the growth step, the lower bound and the count as words, then one
// pointer per entry (a "TSAddr" frame, or 0x00 for a missing entry, read as an empty entry). An
// entry that fails to read is not kept and ends the reading.
#pragma once

#include <memory>
#include <vector>

#include "store/saddr.h"
#include "stream/pstream.h"

namespace tarnel {

class TCollTSAddr : public TPersistent {
  public:
    static constexpr const char* kStreamableName = "TCollTSAddr";
    static constexpr uint16_t kDelta = 4;

    size_t Count() const { return items_.size(); }
    TSAddr& At(size_t i) { return *items_[i]; }
    const TSAddr& At(size_t i) const { return *items_[i]; }
    // Grows the list with empty entries until it has at least `n`.
    void EnsureCount(size_t n);
    void Add(std::unique_ptr<TSAddr> entry) { items_.push_back(std::move(entry)); }
    void Clear() { items_.clear(); }
    // Drops the entries from `n` on.
    void Truncate(size_t n) {
        if (n < items_.size()) items_.resize(n);
    }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    std::string StreamableName() const override { return kStreamableName; }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  private:
    std::vector<std::unique_ptr<TSAddr>> items_;
    uint16_t delta_ = kDelta;
};

}  // namespace tarnel
