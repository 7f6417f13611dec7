// The letters a folder holds, to tell quickly whether it holds a given one (equal date,
// addresses, subject and text): what a restore checks before it adds a letter.
//
// Per letter only a digest of its date, subject and text and its record's offset are kept, eight
// bytes, in a table addressed by the digest (open addressing, probing the next slot, kept at most
// four fifths full and doubled beyond); a letter whose digest matches is read from the folder's
// file and compared whole. A letter the folder does not hold is told in a probe or a few, all in
// one or two cache lines, and an addition costs one store, so the table's cost does not grow with
// the folder's size. A bitmap of a fixed size in front of it, a bit per digest value modulo its
// size, small enough to stay in the processor's cache, answers most letters the folder does not
// hold without touching the table.
// The table is filled by a walk of the folder's file (store/letterwalk.h); a file that does not
// read whole is listed through `list` (which reads it the full way and mends it) and walked
// again, and taken from the box's handles when it still does not read whole.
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
    // A letter added to the folder at `offset`; `digest`: its Digest, taken before it was added.
    void Added(uint32_t digest, uint32_t offset);
    static uint32_t Digest(const TLetter& letter);
    static uint32_t Digest(uint32_t date, std::optional<std::string_view> subject,
                           std::optional<std::string_view> text);

  private:
    // Offset 0 marks a free slot: no letter starts there, a marker comes first.
    struct TEntry {
        uint32_t digest;
        uint32_t offset;
    };
    bool Walk();
    // The folder's letter at `offset`, read through a window kept open over its file (what the
    // folder has gathered for writing is written first when the offset lies beyond the window).
    std::unique_ptr<TLetter> ReadAt(uint32_t offset);
    bool Same(uint32_t offset, const TLetter& letter);
    void Clear();
    void Insert(uint32_t digest, uint32_t offset);
    size_t SlotOf(uint32_t digest) const;

    TLetterFile& file_;
    const TMailRefs& refs_;
    TFileWindow window_;
    bool windowOpen_ = false;
    std::vector<TEntry> slots_;  // a power of two of them
    size_t count_ = 0;
    std::vector<uint64_t> seen_;   // the bitmap
    std::vector<TEntry> pending_;  // added, not yet in the table
};

}  // namespace tarnel
