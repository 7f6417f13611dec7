// The letters a folder holds, to tell quickly whether it holds a given one (equal date,
// addresses, subject and text): what a restore checks before it adds a letter.
//
// Per letter only its record's offset and 16 bits of a digest of its date, subject and text are
// kept, six bytes, in one of 256 tables chosen by 8 more bits of the digest (open addressing,
// probing the next slot, each made with 512 slots on its first letter, kept at most 85 % full and
// doubled beyond on its own, so that growing never holds two copies of the whole); a letter whose
// bits match is read from the folder's file and compared whole. A letter the folder does not hold
// is told in a probe or a few, and an addition costs one store, so the cost per letter does not
// grow with the folder. A bitmap of a fixed size in front, a bit per digest value modulo its size,
// answers most letters the folder does not hold without touching the tables. The table is filled by
// a walk of the folder's file (store/letterwalk.h); a file that does not read whole is listed
// through `list` (which reads it the full way and mends it) and walked again, and taken from the
// box's handles when it still does not read whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "stream/filewindow.h"

namespace tarnel {

class TLetter;
class TLetterFile;
class TMailRefs;

class THeldLetters {
  public:
    THeldLetters(TLetterFile& file, const TMailRefs& refs,
                 const std::function<void(TLetterFile&)>& list);

    bool Holds(const TLetter& letter);
    // False when no letter of that digest is held (then Holds is false too).
    bool MayHold(uint32_t digest) const;
    // Starts fetching what MayHold and Added will read for `digest`, for a caller that knows its
    // next few digests ahead: the tables are larger than the caches a restore streams through.
    void Prefetch(uint32_t digest) const;
    // A letter added to the folder at `offset`; `digest`: its Digest, taken before it was added.
    void Added(uint32_t digest, uint32_t offset);
    static uint32_t Digest(const TLetter& letter);
    static uint32_t Digest(uint32_t date, std::optional<std::string_view> subject,
                           std::optional<std::string_view> text);

  private:
    // Offset 0 marks a free slot: no letter starts there, a marker comes first.
    struct TTable {
        std::vector<uint32_t> offsets;  // a power of two of them
        std::vector<uint16_t> checks;   // the digest's bits of each
        size_t count = 0;
    };
    // Where a digest goes: its table, its bits kept, and its first slot there.
    struct TPlace {
        size_t table;
        uint16_t check;
    };
    static TPlace PlaceOf(uint32_t digest);
    static size_t Home(uint16_t check, size_t slots);

    bool Walk();
    // The folder's letter at `offset`, read through a window kept open over its file (what the
    // folder has gathered for writing is written first when the offset lies beyond the window).
    std::unique_ptr<TLetter> ReadAt(uint32_t offset);
    bool Same(uint32_t offset, const TLetter& letter);
    void Clear();
    void Insert(uint32_t digest, uint32_t offset);

    TLetterFile& file_;
    const TMailRefs& refs_;
    // One letter is read at a time, and rarely (a digest that matches): a small window.
    static constexpr size_t kWindowChunk = 8 * 1024;
    TFileWindow window_{kWindowChunk};
    bool windowOpen_ = false;
    std::vector<TTable> tables_;
    std::vector<uint64_t> seen_;  // the bitmap
};

}  // namespace tarnel
