// The written-object table of an output object stream: object address to running number.
//
// An open-addressing hash table (linear probing, power-of-two size, at most half full) keyed by
// the address alone. Lookups and inserts touch one small array, with no allocation per entry, so
// the time per object stays flat from a few objects to millions. Entries are never removed: a
// stream only grows its table until it is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnel {

class TIdentityTable {
  public:
    // The number stored for `key`, or 0 when it is not in the table (numbers start at 1).
    uint32_t Find(const void* key) const {
        if (slots_.empty()) return 0;
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.key == key) return s.number;
            if (!s.key) return 0;
        }
    }

    // Enters `key` with `number` (> 0); a key already present keeps its first number.
    void Insert(const void* key, uint32_t number) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.key == key) return;
            if (!s.key) {
                s = {key, number};
                ++count_;
                return;
            }
        }
    }

    size_t Size() const { return count_; }

  private:
    struct Slot {
        const void* key = nullptr;
        uint32_t number = 0;
    };

    size_t Home(const void* key) const {
        // Fibonacci hashing: addresses are aligned and clustered, the multiply spreads them.
        uint64_t h =
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> shift_);
    }

    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        size_t size = old.empty() ? 64 : old.size() * 2;
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        shift_ = 64;
        for (size_t s = size; s > 1; s >>= 1)
            --shift_;
        count_ = 0;
        for (const Slot& s : old)
            if (s.key) Insert(s.key, s.number);
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    int shift_ = 64;
    size_t count_ = 0;
};

}  // namespace tarnel
