// Measuring a plain letter record (folder or backup form) without building the letter.
//
// ScanLetterRecord walks the record's structure (store/letterform.h) over `size` bytes and tells
// whether it is whole (and how long), runs past the end of the bytes (Truncated: an append cut
// short, when the bytes are the rest of the file) or is damaged (a format byte that is not 0x10).
// It allocates nothing and reads no byte past `size`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/letterform.h"

namespace tarnel {

enum class RecordExtent { Complete, Truncated, Corrupt };

struct TRecordScan {
    RecordExtent kind;
    size_t length;  // Complete: the record's length; otherwise where the walk stopped
    // Of a Complete record: the letter's date, and in folder form its stored service id.
    uint32_t date = 0;
    uint16_t serviceId = 0;
    // Of a Complete record: where its address entries end (in folder form its service id
    // follows), and whether they are literal only: two entries or more, none linked to a person
    // (the unused word 0), and no long string of 65534 bytes in the record (store/recordrecast.h).
    size_t entriesEnd = 0;
    bool literal = false;
};

TRecordScan ScanLetterRecord(LetterForm form, const uint8_t* data, size_t size);

}  // namespace tarnel
