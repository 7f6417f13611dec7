// TFolderRecordScanner: ScanLetterRecord for folder-form records anywhere in one buffer, for a walk
// that measures many records that may overlap (the search for a record that reads, after damage).
//
// A record's cost is its address entries, up to 65535 of them. Scanning record after record from
// nearby positions of a file built for it would walk the same entries again and again: the
// entries' walk is the same from a given position whatever record it belongs to, so where a
// record has many entries the scanner remembers, per position, where 64 and 4096 entries later
// the walk stands (or after how many it fails). A record then costs at most a few hundred steps,
// and every remembered jump is worked out once, so a whole search stays linear in the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "store/letterrecord.h"

namespace tarnel {

class TFolderRecordScanner {
  public:
    TFolderRecordScanner(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The same answer as ScanLetterRecord(LetterForm::Folder, data + at, size - at).
    TRecordScan Scan(size_t at);

  private:
    // Where a walk over entries stands: `ok` at `pos`, or stopped at `pos` by `kind`.
    struct TStep {
        bool ok;
        size_t pos;
        RecordExtent kind;
    };
    // A remembered jump: the position after the level's number of entries, or the number of
    // entries that read before the walk failed.
    struct TJump {
        size_t pos;
        uint32_t failedAfter;
    };
    static constexpr uint32_t kWhole = UINT32_MAX;
    static constexpr uint32_t kFan = 64;  // entries per jump of level 1; level 2 is kFan squared

    TStep Entry(size_t at) const;
    TStep Entries(size_t at, uint32_t count);
    TJump Jump(int level, size_t at);

    const uint8_t* data_;
    size_t size_;
    std::unordered_map<size_t, TJump> jumps_[2];
};

}  // namespace tarnel
