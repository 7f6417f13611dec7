#include "store/letterchain.h"

#include "store/letterrecord.h"

namespace tarnel {
namespace {

uint32_t LongAt(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void TLetterChain::Finish(End end, size_t damageAt) {
    ended_ = true;
    end_ = end;
    damageAt_ = damageAt;
}

bool TLetterChain::Next(Record& record) {
    if (ended_) return false;
    if (pos_ >= size_) {
        Finish(End::Whole, pos_);
        return false;
    }
    if (size_ - pos_ < kMarkerSize) {
        Finish(End::Interrupted, pos_);
        return false;
    }
    const uint32_t marker = LongAt(data_ + pos_);
    if (marker != kLiveMarker) {
        if (marker < pos_ + kMarkerSize || marker > size_) {
            badHole_ = true;
            Finish(End::Damaged, pos_);
            return false;
        }
        record = {false, pos_, pos_ + kMarkerSize, marker};
        last_ = pos_;
        ++holes_;
        pos_ = marker;
        return true;
    }
    const size_t body = pos_ + kMarkerSize;
    const TRecordScan scan = ScanLetterRecord(LetterForm::Folder, data_ + body, size_ - body);
    if (scan.kind != RecordExtent::Complete) {
        Finish(scan.kind == RecordExtent::Truncated ? End::Interrupted : End::Damaged,
               body + scan.length);
        return false;
    }
    record = {true, pos_, body, body + scan.length};
    last_ = pos_;
    pos_ = record.end;
    return true;
}

void TLetterChain::Damage() {
    pos_ = last_;
    Finish(End::Damaged, last_);
}

}  // namespace tarnel
