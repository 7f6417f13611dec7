// The letters a folder holds, to tell quickly whether it holds a given one (equal date,
// addresses, subject and text): what a restore checks before it adds a letter.
//
// Per letter only a digest of its date, subject and text and its record's offset are kept, eight
// bytes, in a sorted table; a letter whose digest matches is read from the folder's file and
// compared whole. Additions wait in a short unsorted table, which is merged now and then into a
// second sorted one, itself merged into the first once it reaches an eighth of its size: a long
// restore moves each entry a few times, not once per merge. A
// bitmap of a fixed size, a bit per digest value modulo its size, answers most letters the folder
// does not hold without a search.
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
    struct TEntry {
        uint32_t digest;
        uint32_t offset;
        bool operator<(const TEntry& o) const {
            return digest != o.digest ? digest < o.digest : offset < o.offset;
        }
    };
    bool Walk();
    // The folder's letter at `offset`, read through a window kept open over its file (what the
    // folder has gathered for writing is written first when the offset lies beyond the window).
    std::unique_ptr<TLetter> ReadAt(uint32_t offset);
    bool Same(uint32_t offset, const TLetter& letter);
    void Mark(uint32_t digest);
    void Merge();
    static void MergeInto(std::vector<TEntry>& into, std::vector<TEntry>& from);

    TLetterFile& file_;
    const TMailRefs& refs_;
    TFileWindow window_;
    bool windowOpen_ = false;
    std::vector<TEntry> sorted_;
    std::vector<TEntry> newer_;   // sorted, an eighth of sorted_ at most
    std::vector<TEntry> recent_;  // unsorted, a few hundred at most
    std::vector<uint64_t> seen_;  // the bitmap
};

}  // namespace tarnel
