// A letter file's records in file order, read a window at a time so that nothing is kept per
// letter: the backup's pass over a folder, and the restore's look at what a folder holds.
//
// Only a file that reads whole is walked: live records one after another, and holes that point
// forward, to the exact end of the file. Anything else (a hole that points backwards or past the
// end, a record whose format bytes are wrong or that the reader cannot read, a file cut short or
// past 4 GiB) stops the walk as Irregular: the caller then reads the file the full way
// (TLetterFile::ReadAll), which keeps what it drops in a side file and mends the file, and walks
// again or uses the box's handles. A file that does not exist walks as empty.
#pragma once

#include <cstdint>
#include <string>

#include "store/letterrecord.h"
#include "stream/filewindow.h"

namespace tarnel {

class TLetter;
class TMailRefs;

class TLetterWalk {
  public:
    enum class Step { Letter, End, Irregular };

    // What a Scan tells of a record without building its letter.
    struct TFields {
        uint32_t offset = 0;  // the letter's position, after its marker
        uint32_t date = 0;
        uint16_t serviceId = 0;
        // The record's bytes from the letter on, valid until the walk's next step.
        const uint8_t* record = nullptr;
        size_t length = 0;
        TRecordScan scan{RecordExtent::Corrupt, 0};  // the record measured
    };

    TLetterWalk(std::string path, const TMailRefs& refs) : path_(std::move(path)), refs_(refs) {}

    // Back to the start; reopens the file (it may have changed since).
    void Rewind();
    // The next live record's fields, measured only.
    Step Scan(TFields& fields);
    // The next live record read whole; `offset` gets its letter's position.
    Step Read(TLetter& letter, uint32_t& offset);

  private:
    // Moves over holes to the next live record's marker: Letter (at pos_), End or Irregular.
    Step ToLiveRecord();
    // Scan of a record the window cuts: the window grows until it holds it.
    Step ScanCut(TFields& fields);

    std::string path_;
    const TMailRefs& refs_;
    TFileWindow window_;
    bool opened_ = false;
    bool missing_ = false;
    size_t pos_ = 0;
};

}  // namespace tarnel
