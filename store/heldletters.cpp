/*
 * Answers whether a folder already holds an equal letter by ever dearer tests: the bitmap, then
 * the digests in three tables, then the stored letter itself. The constructor fills sorted_ and
 * the bitmap; Added puts later letters into recent_, from where Merge passes them on to newer_ and
 * sorted_. Every digest in a table must also have its bit set, or MayHold would deny a letter the
 * folder has. Bits are never cleared, so merging need not touch them.
 */
#include "store/heldletters.h"

#include <algorithm>
#include <string_view>

#include "store/letter.h"
#include "store/letterfile.h"
#include "store/letterwalk.h"

namespace tarnel {
namespace {
constexpr size_t kRecent = 512;
constexpr size_t kMinNewer = 4096;
constexpr uint32_t kSeenBits = 1u << 20;  // 128 KiB
}  // namespace

THeldLetters::THeldLetters(TLetterFile& file, const TMailRefs& refs,
                           const std::function<void(TLetterFile&)>& list)
    : file_(file), refs_(refs), seen_(kSeenBits / 64) {
    if (!Walk()) {
        list(file);
        if (!Walk()) {
            // The failed walk leaves the entries it read before stopping; kept, they would stand
            // beside those taken from the handles.
            sorted_.clear();
            file.ForEach([&](size_t i, TLetter& l) {
                sorted_.push_back({Digest(l), file.HandleAt(i).Offset()});
                return true;
            });
        }
    }
    std::sort(sorted_.begin(), sorted_.end());
    for (const TEntry& e : sorted_)
        Mark(e.digest);
}

void THeldLetters::Mark(uint32_t digest) {
    const uint32_t bit = digest % kSeenBits;
    seen_[bit / 64] |= uint64_t(1) << (bit % 64);
}

bool THeldLetters::Walk() {
    sorted_.clear();
    TLetterWalk walk(file_.Path(), refs_);
    walk.Rewind();
    TLetter letter;
    uint32_t offset = 0;
    TLetterWalk::Step step;
    while ((step = walk.Read(letter, offset)) == TLetterWalk::Step::Letter)
        sorted_.push_back({Digest(letter), offset});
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
    // Absent and empty strings hash alike because TLetter's comparison treats them as equal, and
    // equal letters must get equal digests. Addresses are left out, so letters differing only
    // there share a digest and are told apart by Same.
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

bool THeldLetters::MayHold(uint32_t digest) const {
    const uint32_t bit = digest % kSeenBits;
    if (!(seen_[bit / 64] & (uint64_t(1) << (bit % 64)))) return false;
    for (const std::vector<TEntry>* table : {&sorted_, &newer_}) {
        auto it = std::lower_bound(table->begin(), table->end(), TEntry{digest, 0});
        if (it != table->end() && it->digest == digest) return true;
    }
    return std::any_of(recent_.begin(), recent_.end(),
                       [&](const TEntry& e) { return e.digest == digest; });
}

bool THeldLetters::Holds(const TLetter& letter) {
    const uint32_t digest = Digest(letter);
    if (!MayHold(digest)) return false;
    for (const std::vector<TEntry>* table : {&sorted_, &newer_}) {
        // Offset 0 sorts no later than any entry of this digest, so the search lands on the first
        // of them and the loop can try each in turn.
        auto it = std::lower_bound(table->begin(), table->end(), TEntry{digest, 0});
        for (; it != table->end() && it->digest == digest; ++it)
            if (Same(it->offset, letter)) return true;
    }
    for (const TEntry& e : recent_)
        if (e.digest == digest && Same(e.offset, letter)) return true;
    return false;
}

void THeldLetters::Added(uint32_t digest, uint32_t offset) {
    recent_.push_back({digest, offset});
    Mark(digest);
    if (recent_.size() >= kRecent) Merge();
}

void THeldLetters::Merge() {
    std::sort(recent_.begin(), recent_.end());
    MergeInto(newer_, recent_);
    // With 80000 entries in sorted_, newer_ is merged at 10000; with 8000, the floor of 4096
    // applies instead of 1000.
    if (newer_.size() >= std::max(kMinNewer, sorted_.size() / 8)) MergeInto(sorted_, newer_);
}

void THeldLetters::MergeInto(std::vector<TEntry>& into, std::vector<TEntry>& from) {
    // From the back, in place: no second table of the folder's size is needed.
    size_t a = into.size(), b = from.size();
    into.resize(a + b);
    // The write position stays at a + b, so no unread entry is overwritten, and once b is 0 the
    // rest already stands in place: {2, 9} and {5} put 9 at index 2 and 5 at index 1, and 2 is not
    // moved.
    for (size_t out = a + b; b > 0;) {
        if (a > 0 && from[b - 1] < into[a - 1])
            into[--out] = into[--a];
        else
            into[--out] = from[--b];
    }
    from.clear();
}

}  // namespace tarnel
