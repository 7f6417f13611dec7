// An indexed collection: an owning array of members plus a table of 256 stable ids.
//
// Entry p of the id table is the id of the member at position p. A new (or emptied) collection
// has entry i = i. A member added at the end takes the id in the entry of its position; removing
// the member at position p shifts entries p+1..255 down by one and puts the removed id into entry
// 255, so the table always holds each of the ids 0..255 exactly once and an id stays with its
// member until the member is removed. Lookup by id scans the positions in order. There are ids for
// 256 members only, so Add refuses a 257th member (and leaves it with the caller).
//
// Stored as "TIdxColl" followed by the member's streamable name: growth step, lower bound and
// count as words, count member frames written by value (no pointer tag), then the 256 ids as
// words. A reader adds each member whose frame reads completely; the id table is then read over
// the one the additions built, and only when it holds every id exactly once (anything else is a
// damaged file: the table built by the additions stays).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "stream/pstream.h"

namespace tarnel {

inline constexpr size_t kIdxCollIds = 256;
inline constexpr uint16_t kNoId = 0xFFFF;  // how letters store "no service / no person"

enum class AddResult {
    Added,
    Full,  // 256 members already: the member was not taken
};

template <class T>
class TIdxColl : public TPersistent {
  public:
    TIdxColl() { ResetIds(); }

    size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    T* At(size_t pos) const { return pos < items_.size() ? items_[pos].get() : nullptr; }

    // Appends `item`; on Full the pointer is left with the caller untouched.
    AddResult Add(std::unique_ptr<T>& item) {
        if (items_.size() >= kIdxCollIds) return AddResult::Full;
        items_.push_back(std::move(item));
        return AddResult::Added;
    }
    AddResult Add(std::unique_ptr<T>&& item) { return Add(item); }

    // Takes the member out (the caller owns it); its id goes to the end of the table. Null when
    // `item` is not a member.
    std::unique_ptr<T> Remove(const T* item) {
        int pos = PositionOf(item);
        if (pos < 0) return nullptr;
        std::unique_ptr<T> out = std::move(items_[pos]);
        items_.erase(items_.begin() + pos);
        uint16_t id = ids_[pos];
        for (size_t i = pos; i + 1 < kIdxCollIds; ++i)
            ids_[i] = ids_[i + 1];
        ids_[kIdxCollIds - 1] = id;
        return out;
    }

    // Removes and destroys every member; the id table starts again at entry i = i.
    void FreeAll() {
        items_.clear();
        ResetIds();
    }

    int PositionOf(const T* item) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].get() == item) return static_cast<int>(i);
        return -1;
    }
    // The member's id, or -1 when it is not a member.
    int IdOf(const T* item) const {
        int pos = PositionOf(item);
        return pos < 0 ? -1 : ids_[pos];
    }
    // The first member whose id is `id`, or null.
    T* FindById(uint16_t id) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (ids_[i] == id) return items_[i].get();
        return nullptr;
    }

    const std::array<uint16_t, kIdxCollIds>& Ids() const { return ids_; }
    uint16_t Delta() const { return delta_; }
    uint16_t LowerBound() const { return lowerBound_; }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    std::string StreamableName() const override {
        return std::string("TIdxColl") + T::kStreamableName;
    }

    void Write(TPStreamOut& os) const override {
        WriteIndexedItems(os, delta_, lowerBound_, items_);
        for (uint16_t id : ids_)
            os.WriteWord(id);
    }

    // Reads into this collection (normally empty). Members that fail to read are dropped and
    // reading stops; members read before stay.
    void Read(TPStreamIn& is) override {
        TCollHeader h = ReadCollHeader(is);
        delta_ = h.delta;
        lowerBound_ = h.lowerBound;
        for (uint16_t i = 0; i < h.count && is.Good(); ++i) {
            auto item = std::make_unique<T>();
            if (!is.ReadObject(*item)) {
                is.Forget(item.get());
                break;
            }
            if (Add(item) != AddResult::Added) {
                is.Forget(item.get());
                is.SetState(StreamState::Fail);
                break;
            }
        }
        if (!is.Good()) return;
        std::array<uint16_t, kIdxCollIds> ids;
        for (auto& id : ids)
            id = is.ReadWord();
        if (is.Good() && IsPermutation(ids)) ids_ = ids;
    }

  private:
    void ResetIds() { std::iota(ids_.begin(), ids_.end(), uint16_t{0}); }
    static bool IsPermutation(const std::array<uint16_t, kIdxCollIds>& ids) {
        std::array<bool, kIdxCollIds> seen{};
        for (uint16_t id : ids) {
            if (id >= kIdxCollIds || seen[id]) return false;
            seen[id] = true;
        }
        return true;
    }

    std::vector<std::unique_ptr<T>> items_;
    std::array<uint16_t, kIdxCollIds> ids_;
    uint16_t delta_ = 8;
    uint16_t lowerBound_ = 0;
};

}  // namespace tarnel
