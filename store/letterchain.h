// The walk over a letter file's chain of markers and records, shared by every reader of letter
// files: the box's full read, the check of the file's tail before an append, and `tarnel dump`.
//
// The file is a sequence of records to its end, each a 4-byte marker and a letter in folder form.
// Marker 0: a live letter follows, measured with ScanLetterRecord. Any other value: a hole whose
// marker is the position of the next record's marker; it must point forward and into the file.
//
// Where the chain breaks (a hole that points backwards or past the end, a record whose format
// bytes are wrong or whose lengths run past the end, a live record whose lengths carry it over
// the start of a later record that reads cleanly, or a live record its reader could not read:
// Damage), the walk looks further on for a live record that reads cleanly: a zero marker and a
// whole record. When it finds one, the bytes in between are a Gap (damage in the middle of the
// file) and the walk goes on from there, so the letters after the damage are not lost. A gap
// that starts where a hole pointed takes the hole in too: a hole that lands on broken bytes is
// itself suspect. When nothing readable follows a break, the walk ends:
//   - Whole: the last record ends exactly at the end of the bytes;
//   - Interrupted: the bytes end inside a marker or inside the last record and nothing readable
//     comes after: an append cut short;
//   - Damaged: a broken hole or a record with wrong format bytes, and nothing readable after it.
// StopAt is then where the whole records end: the first byte of the record that could not be
// taken. It reads no byte outside [data, data + size), and the whole walk, searches included, takes
// time linear in the bytes (see TFolderRecordScanner).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/folderrecordscanner.h"

namespace tarnel {

class TLetterChain {
  public:
    static constexpr size_t kMarkerSize = 4;
    static constexpr uint32_t kLiveMarker = 0;

    enum class End { Whole, Interrupted, Damaged };

    struct Record {
        bool live = false;
        size_t marker = 0;  // the marker's position
        size_t body = 0;    // the letter's position (live records)
        size_t end = 0;     // where the next record's marker is
    };

    // Bytes passed over between a break in the chain and the next live record that reads.
    struct Gap {
        size_t from = 0;
        size_t to = 0;
        size_t damageAt = 0;  // where the damage was found
    };

    TLetterChain(const uint8_t* data, size_t size)
        : data_(data), size_(size), scanner_(data, size) {}

    // The next record, or false when the walk has ended (see Ending).
    bool Next(Record& record);
    // The caller could not read the live record Next just gave: it is damage, and the walk looks
    // for the next record after it.
    void Damage();

    bool Ended() const { return ended_; }
    End Ending() const { return end_; }
    size_t StopAt() const { return pos_; }
    // Where the damage that ended the walk was found (a hole's marker, or where the record's
    // fields stopped making sense); StopAt for the other endings.
    size_t DamageAt() const { return damageAt_; }
    // Whether an interrupted walk ended inside a marker rather than inside a letter.
    bool EndedInMarker() const {
        return ended_ && end_ == End::Interrupted && size_ - pos_ < kMarkerSize;
    }
    // Whether a damaged walk ended at a hole whose marker points nowhere.
    bool DamagedHole() const { return badHole_; }
    size_t Holes() const { return holes_; }
    const std::vector<Gap>& Gaps() const { return gaps_; }

  private:
    enum class Probe { End, Live, Hole, Truncated, Broken };
    // What stands at `at`: the end of the bytes, a whole live record (its end in `end`), a hole
    // that points forward into the bytes (its target in `end`), a record or marker cut off by the
    // end of the bytes, or broken bytes.
    Probe ProbeAt(size_t at, size_t& end, size_t& damageAt) const;
    // The chain broke at `at` (damage found at `damageAt`): go on at the next live record that
    // reads, or end the walk with `end`.
    // Passes over [from, to) as damage and goes on at `to`.
    void AddGap(size_t from, size_t to, size_t damageAt);
    void Break(size_t at, size_t damageAt, End end, bool badHole);
    // The first position in [from, limit) where a zero marker and a whole record stand, or
    // `limit`.
    size_t FindLiveRecord(size_t from, size_t limit) const;
    void Finish(End end, size_t damageAt);

    const uint8_t* data_;
    size_t size_;
    // Measures the records; the search probes many that overlap, at a cost linear in the bytes.
    mutable TFolderRecordScanner scanner_;
    size_t pos_ = 0;
    size_t last_ = 0;  // the marker of the record Next gave last
    // The last hole Next gave: its marker and where it pointed.
    size_t holeAt_ = 0;
    static constexpr size_t kNowhere = static_cast<size_t>(-1);
    size_t holeTo_ = kNowhere;
    size_t damageAt_ = 0;
    size_t holes_ = 0;
    bool ended_ = false;
    bool badHole_ = false;
    End end_ = End::Whole;
    std::vector<Gap> gaps_;
};

}  // namespace tarnel
