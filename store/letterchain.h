// The walk over a letter file's chain of markers and records, shared by every reader of letter
// files: the box's full read, the check of the file's tail before an append, and `tarnel dump`.
//
// The file is a sequence of records to its end, each a 4-byte marker and a letter in folder form.
// Marker 0: a live letter follows, measured with ScanLetterRecord. Any other value: a hole whose
// marker is the position of the next record's marker; it must point forward and into the file.
//
// The walk yields one record at a time and ends in one of three ways:
//   - Whole: the last record ends exactly at the end of the bytes;
//   - Interrupted: the bytes end inside a marker or inside the last record (an append cut short);
//   - Damaged: a hole points backwards or past the end, a record's format byte is wrong, or the
//     reader of a live record found it unreadable (Damage).
// StopAt is where the whole records end: the first byte of the record that could not be taken.
// It reads no byte outside [data, data + size) and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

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

    TLetterChain(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next record, or false when the walk has ended (see Ending).
    bool Next(Record& record);
    // The caller could not read the live record Next just gave: the walk ends there as damaged.
    void Damage();

    bool Ended() const { return ended_; }
    End Ending() const { return end_; }
    size_t StopAt() const { return pos_; }
    // Where the damage itself was found (a hole's marker, or where the record's fields stopped
    // making sense); StopAt for the other endings.
    size_t DamageAt() const { return damageAt_; }
    // Whether an interrupted walk ended inside a marker rather than inside a letter.
    bool EndedInMarker() const {
        return ended_ && end_ == End::Interrupted && size_ - pos_ < kMarkerSize;
    }
    // Whether a damaged walk ended at a hole whose marker points nowhere.
    bool DamagedHole() const { return badHole_; }
    size_t Holes() const { return holes_; }

  private:
    void Finish(End end, size_t damageAt);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    size_t last_ = 0;  // the marker of the record Next gave last
    size_t damageAt_ = 0;
    size_t holes_ = 0;
    bool ended_ = false;
    bool badHole_ = false;
    End end_ = End::Whole;
};

}  // namespace tarnel
