#include "store/heldletters.h"

#include <algorithm>
#include <string_view>

#include "store/letter.h"
#include "store/letterfile.h"
#include "store/letterwalk.h"

namespace tarnel {
namespace {
constexpr size_t kFirstSlots = 1024;
constexpr uint32_t kSeenBits = 1u << 20;  // 128 KiB
}  // namespace

THeldLetters::THeldLetters(TLetterFile& file, const TMailRefs& refs,
                           const std::function<void(TLetterFile&)>& list)
    : file_(file), refs_(refs), slots_(kFirstSlots), seen_(kSeenBits / 64) {
    if (!Walk()) {
        list(file);
        if (!Walk()) {
            Clear();
            file.ForEach([&](size_t i, TLetter& l) {
                Insert(Digest(l), file.HandleAt(i).Offset());
                return true;
            });
        }
    }
}

size_t THeldLetters::SlotOf(uint32_t digest) const {
    // The digest's low bits mixed with its high ones, so that digests alike in their low bits
    // (dates a minute apart) spread over the table.
    const uint64_t h = uint64_t(digest) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
}

void THeldLetters::Clear() {
    std::fill(slots_.begin(), slots_.end(), TEntry{0, 0});
    std::fill(seen_.begin(), seen_.end(), 0);
    count_ = 0;
}

void THeldLetters::Insert(uint32_t digest, uint32_t offset) {
    const uint32_t bit = digest % kSeenBits;
    seen_[bit / 64] |= uint64_t(1) << (bit % 64);
    if ((count_ + 1) * 5 > slots_.size() * 4) {
        std::vector<TEntry> old(slots_.size() * 2);
        old.swap(slots_);
        for (const TEntry& e : old)
            if (e.offset) {
                size_t i = SlotOf(e.digest);
                while (slots_[i].offset)
                    i = (i + 1) & (slots_.size() - 1);
                slots_[i] = e;
            }
    }
    size_t i = SlotOf(digest);
    while (slots_[i].offset)
        i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {digest, offset};
    ++count_;
}

bool THeldLetters::Walk() {
    Clear();
    TLetterWalk walk(file_.Path(), refs_);
    walk.Rewind();
    TLetter letter;
    uint32_t offset = 0;
    TLetterWalk::Step step;
    while ((step = walk.Read(letter, offset)) == TLetterWalk::Step::Letter)
        Insert(Digest(letter), offset);
    return step == TLetterWalk::Step::End;
}

uint32_t THeldLetters::Digest(const TLetter& letter) {
    const auto& subject = letter.StoredSubject();
    const auto& text = letter.StoredText();
    return Digest(letter.Date(), subject ? std::optional<std::string_view>(*subject) : std::nullopt,
                  text ? std::optional<std::string_view>(*text) : std::nullopt);
}

uint32_t THeldLetters::Digest(uint32_t date, std::optional<std::string_view> subject,
                              std::optional<std::string_view> text) {
    const std::hash<std::string_view> hash;
    size_t h = hash(text.value_or(std::string_view()));
    h = h * 31 + hash(subject.value_or(std::string_view()));
    h = h * 31 + date;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

bool THeldLetters::Same(uint32_t offset, const TLetter& letter) {
    std::unique_ptr<TLetter> other = ReadAt(offset);
    return other && *other == letter;
}

std::unique_ptr<TLetter> THeldLetters::ReadAt(uint32_t offset) {
    if (!windowOpen_ || offset >= window_.Size()) {
        if (!file_.FlushAppends()) return nullptr;
        windowOpen_ = window_.Open(file_.Path());
        if (!windowOpen_) return nullptr;
    }
    auto letter = std::make_unique<TLetter>();
    if (!window_.Parse(offset, window_.Size(),
                       [&](TBinIn& in) { letter->ReadFolder(in, refs_, nullptr); }))
        return nullptr;
    return letter;
}

bool THeldLetters::MayHold(uint32_t digest) const {
    const uint32_t bit = digest % kSeenBits;
    if (!(seen_[bit / 64] & (uint64_t(1) << (bit % 64)))) return false;
    for (size_t i = SlotOf(digest); slots_[i].offset; i = (i + 1) & (slots_.size() - 1))
        if (slots_[i].digest == digest) return true;
    return false;
}

bool THeldLetters::Holds(const TLetter& letter) {
    const uint32_t digest = Digest(letter);
    if (!MayHold(digest)) return false;
    // Same may write the folder's gathered records, never the table: the probe stays valid.
    for (size_t i = SlotOf(digest); slots_[i].offset; i = (i + 1) & (slots_.size() - 1))
        if (slots_[i].digest == digest && Same(slots_[i].offset, letter)) return true;
    return false;
}

void THeldLetters::Added(uint32_t digest, uint32_t offset) {
    Insert(digest, offset);
}

}  // namespace tarnel
