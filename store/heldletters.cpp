#include "store/heldletters.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "store/letter.h"
#include "store/letterfile.h"
#include "store/letterwalk.h"

namespace tarnel {
namespace {
constexpr size_t kTables = 256;
// A table's first size: what it takes for a restore of 100,000 letters, so that none grows
// (regrowing the 256 tables, each several times over, was a tenth of such a restore's time). The
// tables are 768 KiB then, whatever the folder's size, and live only through the restore.
constexpr size_t kFirstSlots = 512;
constexpr uint32_t kSeenBits = 1u << 20;  // 128 KiB

uint64_t Mix(uint64_t a, uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

// An empty text may have no storage at all (a null data pointer), which memcpy may not be given.
uint64_t Load(const char* p, size_t n) {
    uint64_t v = 0;
    if (n != 0) std::memcpy(&v, p, n);
    return v;
}

// A hash of `s` continuing from `seed`, sixteen bytes a multiplication and two multiplications
// side by side: a restore takes one of every letter's text, so it is built for speed, and a
// collision costs only a comparison.
uint64_t Hash(std::string_view s, uint64_t seed) {
    constexpr uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull,
                       k2 = 0x8ebc6af09c88c6e3ull, k3 = 0x589965cc75374cc3ull;
    const char* p = s.data();
    size_t n = s.size();
    uint64_t h = Mix(seed ^ k0, n ^ k1);
    if (n >= 32) {
        uint64_t g = h ^ k3;
        for (; n >= 32; p += 32, n -= 32) {
            h = Mix(Load(p, 8) ^ k1, Load(p + 8, 8) ^ h);
            g = Mix(Load(p + 16, 8) ^ k3, Load(p + 24, 8) ^ g);
        }
        h ^= g;
    }
    for (; n >= 16; p += 16, n -= 16)
        h = Mix(Load(p, 8) ^ k1, Load(p + 8, 8) ^ h);
    const uint64_t a = Load(p, n < 8 ? n : 8), b = n > 8 ? Load(p + 8, n - 8) : 0;
    return Mix(a ^ k2 ^ n, b ^ h);
}
}  // namespace

THeldLetters::THeldLetters(TLetterFile& file, const TMailRefs& refs,
                           const std::function<void(TLetterFile&)>& list)
    : file_(file), refs_(refs), tables_(kTables), seen_(kSeenBits / 64) {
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

THeldLetters::TPlace THeldLetters::PlaceOf(uint32_t digest) {
    // The digest mixed, so that digests alike in their low bits (dates a minute apart) spread.
    const uint64_t h = uint64_t(digest) * 0x9E3779B97F4A7C15ull;
    return {static_cast<size_t>(h >> 56), static_cast<uint16_t>(h >> 40)};
}

size_t THeldLetters::Home(uint16_t check, size_t slots) {
    return slots <= 65536 ? check & (slots - 1) : size_t(check) * (slots / 65536);
}

void THeldLetters::Clear() {
    for (TTable& t : tables_)
        t = TTable();
    std::fill(seen_.begin(), seen_.end(), 0);
}

void THeldLetters::Insert(uint32_t digest, uint32_t offset) {
    const uint32_t bit = digest % kSeenBits;
    seen_[bit / 64] |= uint64_t(1) << (bit % 64);
    const TPlace place = PlaceOf(digest);
    TTable& t = tables_[place.table];
    if ((t.count + 1) * 20 > t.offsets.size() * 17) {
        TTable grown;
        grown.offsets.resize(std::max(kFirstSlots, t.offsets.size() * 2));
        grown.checks.resize(grown.offsets.size());
        const size_t mask = grown.offsets.size() - 1;
        for (size_t j = 0; j < t.offsets.size(); ++j)
            if (t.offsets[j]) {
                size_t i = Home(t.checks[j], grown.offsets.size());
                while (grown.offsets[i])
                    i = (i + 1) & mask;
                grown.offsets[i] = t.offsets[j];
                grown.checks[i] = t.checks[j];
            }
        grown.count = t.count;
        t = std::move(grown);
    }
    const size_t mask = t.offsets.size() - 1;
    size_t i = Home(place.check, t.offsets.size());
    while (t.offsets[i])
        i = (i + 1) & mask;
    t.offsets[i] = offset;
    t.checks[i] = place.check;
    ++t.count;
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
    uint64_t h = Hash(text.value_or(std::string_view()), date);
    h = Hash(subject.value_or(std::string_view()), h);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

bool THeldLetters::Same(uint32_t offset, const TLetter& letter) {
    std::unique_ptr<TLetter> other = ReadAt(offset);
    return other && *other == letter;
}

std::unique_ptr<TLetter> THeldLetters::ReadAt(uint32_t offset) {
    // A letter appended since the window was opened lies past its end, so the gathered writes go
    // out first and the window is opened anew.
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

void THeldLetters::Prefetch(uint32_t digest) const {
    const uint32_t bit = digest % kSeenBits;
    __builtin_prefetch(&seen_[bit / 64]);
    const TPlace place = PlaceOf(digest);
    const TTable& t = tables_[place.table];
    if (!t.offsets.empty()) {
        const size_t home = Home(place.check, t.offsets.size());
        __builtin_prefetch(&t.checks[home]);
        __builtin_prefetch(&t.offsets[home]);
    }
}

bool THeldLetters::MayHold(uint32_t digest) const {
    const uint32_t bit = digest % kSeenBits;
    if (!(seen_[bit / 64] & (uint64_t(1) << (bit % 64)))) return false;
    const TPlace place = PlaceOf(digest);
    const TTable& t = tables_[place.table];
    if (t.offsets.empty()) return false;
    const size_t mask = t.offsets.size() - 1;
    for (size_t i = Home(place.check, t.offsets.size()); t.offsets[i]; i = (i + 1) & mask)
        if (t.checks[i] == place.check) return true;
    return false;
}

bool THeldLetters::Holds(const TLetter& letter) {
    const uint32_t digest = Digest(letter);
    if (!MayHold(digest)) return false;
    // Same may write the folder's gathered records, never the tables: the probe stays valid.
    const TPlace place = PlaceOf(digest);
    const TTable& t = tables_[place.table];
    if (t.offsets.empty()) return false;
    const size_t mask = t.offsets.size() - 1;
    for (size_t i = Home(place.check, t.offsets.size()); t.offsets[i]; i = (i + 1) & mask)
        if (t.checks[i] == place.check && Same(t.offsets[i], letter)) return true;
    return false;
}

void THeldLetters::Added(uint32_t digest, uint32_t offset) {
    // The slot's line is at hand when the caller fetched it ahead (Prefetch); then nothing waits.
    Insert(digest, offset);
}

}  // namespace tarnel
