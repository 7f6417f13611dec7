// A collection of letters ("TCollTLetter"), as the desktop letter file "letters.dat" holds them:
// that file is the format byte 0x10 and then this collection as one frame without a pointer tag.
//
// Stored as the growth step, the lower bound and the count as words, then one pointer per letter
// (a "TLetter" frame in the stream form of store/letterform.h). A letter whose record is damaged
// is never kept: reading stops there and the letters before it stay.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "store/letter.h"
#include "stream/pstream.h"

namespace tarnel {

class TCollTLetter : public TPersistent {
  public:
    static constexpr const char* kStreamableName = "TCollTLetter";
    static constexpr uint16_t kDelta = 8;

    size_t Count() const { return items_.size(); }
    TLetter& At(size_t i) const { return *items_[i]; }
    void Add(std::unique_ptr<TLetter> letter) { items_.push_back(std::move(letter)); }
    // Puts the letter at `position` (at the end when past it).
    void Insert(size_t position, std::unique_ptr<TLetter> letter) {
        items_.insert(items_.begin() + static_cast<ptrdiff_t>(std::min(position, items_.size())),
                      std::move(letter));
    }
    // Takes the letter out (the caller owns it); null when it is not in the collection.
    std::unique_ptr<TLetter> Remove(const TLetter* letter);
    void Clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    std::string StreamableName() const override { return kStreamableName; }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  private:
    std::vector<std::unique_ptr<TLetter>> items_;
    uint16_t delta_ = kDelta;
    uint16_t lowerBound_ = 0;
};

}  // namespace tarnel
