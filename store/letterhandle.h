// One letter of a letter file, as its box lists it: where its record lies and what it is sorted
// by, without the letter itself.
//
// The offset is the file position of the letter data, just after the record's 4-byte marker. The
// date and the service id are copies taken when the record was read or written; the date is the
// sort key. The letter object exists only while the handle is loaded (TLetterFile::Load adds one
// to the load count, Release takes one away and deletes the letter at 0). Two handles are equal
// when their dates and service ids are equal.
//
// Handles are created, moved and deleted by their TLetterFile only; a box keeps pointers to them
// no longer than the handle is in its file.
#pragma once

#include <cstdint>
#include <memory>

#include "store/letter.h"

namespace tarnel {

class TLetterFile;

class TLetterHandle {
  public:
    static constexpr const char* kStreamableName = "TLetterHandle";

    TLetterHandle(TLetterFile* owner, uint32_t offset, uint32_t date, uint16_t serviceId)
        : owner_(owner), offset_(offset), date_(date), serviceId_(serviceId) {}

    TLetterFile* Owner() const { return owner_; }
    uint32_t Offset() const { return offset_; }
    uint32_t Date() const { return date_; }
    uint16_t ServiceId() const { return serviceId_; }
    uint16_t LoadCount() const { return loadCount_; }
    // The loaded letter, or null while the load count is 0.
    TLetter* Letter() const { return letter_.get(); }

    bool operator==(const TLetterHandle& other) const {
        return date_ == other.date_ && serviceId_ == other.serviceId_;
    }

  private:
    friend class TLetterFile;

    TLetterFile* owner_;
    uint32_t offset_;
    uint32_t date_;
    uint16_t serviceId_;
    uint16_t loadCount_ = 0;
    std::unique_ptr<TLetter> letter_;
};

}  // namespace tarnel
