/*
 * Follows a letter record field by field with a cursor that remembers why it stopped. Record reads
 * the letter and address fields in their stored order and calls Entry for each address; both
 * return false at the first failure, and the reason stays in the TWalk. The date, service id, end
 * of the entries and literal flag gather there too, and Result hands them out only when no failure
 * was noted.
 */
#include "store/letterrecord.h"

#include "stream/binstream.h"

namespace tarnel {
namespace {

// An entry count below which reading adds empty entries, and a long string length the writer cuts.
constexpr uint16_t kMinEntries = 2;
constexpr uint16_t kCutLength = kLongStringMax + 1;

class TWalk {
  public:
    TWalk(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // pos_ never passes size_, so the subtraction cannot wrap. A failed check leaves pos_ unmoved.
    bool Need(size_t n) {
        if (n <= size_ - pos_) return true;
        truncated_ = true;
        return false;
    }
    bool Format() {
        if (!Need(1)) return false;
        if (data_[pos_++] != kFormatByte) {
            corrupt_ = true;
            return false;
        }
        return true;
    }
    bool Skip(size_t n) {
        if (!Need(n)) return false;
        pos_ += n;
        return true;
    }
    bool Word(uint16_t& v) {
        if (!Need(2)) return false;
        v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool Long(uint32_t& v) {
        if (!Need(4)) return false;
        v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 |
            uint32_t(data_[pos_ + 2]) << 16 | uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    bool LongString() {
        uint16_t n = 0;
        if (!Word(n)) return false;
        if (n == kLongStringNull || n == kLongStringEmpty) return true;
        if (n == kCutLength) literal = false;
        return Skip(n);
    }
    size_t Pos() const { return pos_; }

    TRecordScan Result() const {
        if (corrupt_) return {RecordExtent::Corrupt, pos_};
        if (truncated_) return {RecordExtent::Truncated, pos_};
        return {RecordExtent::Complete, pos_, date, serviceId, entriesEnd, literal};
    }

    uint32_t date = 0;
    uint16_t serviceId = 0;
    size_t entriesEnd = 0;
    bool literal = true;

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool truncated_ = false;
    bool corrupt_ = false;
};

bool Entry(TWalk& w, LetterForm form) {
    uint16_t linked = 0;
    if (!w.Format() || !w.Word(linked)) return false;
    if (linked) w.literal = false;
    // In folder form a nonzero word is followed by 2 bytes in place of the two strings, so such an
    // entry takes 1 + 2 + 2 = 5 bytes. In backup form the strings follow whatever the word is.
    if (form == LetterForm::Folder && linked) return w.Skip(2);
    return w.LongString() && w.LongString();
}

bool Record(TWalk& w, LetterForm form) {
    // letter: format, status, date; address: format, [service name], count, entries, [service id]
    if (!w.Format() || !w.Skip(2) || !w.Long(w.date) || !w.Format()) return false;
    if (form == LetterForm::Backup && !w.LongString()) return false;
    uint16_t count = 0;
    if (!w.Word(count)) return false;
    if (count < kMinEntries) w.literal = false;
    // A count too large for the data needs no check of its own: the walk stops at the first entry
    // that runs out of bytes or has a wrong format byte.
    for (uint16_t i = 0; i < count; ++i)
        if (!Entry(w, form)) return false;
    w.entriesEnd = w.Pos();
    if (form == LetterForm::Folder && !w.Word(w.serviceId)) return false;
    return w.LongString() && w.LongString();
}

}  // namespace

TRecordScan ScanLetterRecord(LetterForm form, const uint8_t* data, size_t size) {
    TWalk w(data, size);
    // The result can be dropped because every false path has set truncated_ or corrupt_, which
    // Result reads.
    Record(w, form);
    return w.Result();
}

}  // namespace tarnel
