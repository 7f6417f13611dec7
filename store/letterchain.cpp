#include "store/letterchain.h"

#include <algorithm>
#include <cstring>

#include "store/letterrecord.h"
#include "stream/binstream.h"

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

TLetterChain::Probe TLetterChain::ProbeAt(size_t at, size_t& end, size_t& damageAt) const {
    damageAt = at;
    if (at >= size_) return Probe::End;
    if (size_ - at < kMarkerSize) return Probe::Truncated;
    const uint32_t marker = LongAt(data_ + at);
    if (marker != kLiveMarker) {
        end = marker;
        return marker < at + kMarkerSize || marker > size_ ? Probe::Broken : Probe::Hole;
    }
    const size_t body = at + kMarkerSize;
    const TRecordScan scan = scanner_.Scan(body);
    end = body + scan.length;
    damageAt = end;
    switch (scan.kind) {
        case RecordExtent::Complete:
            return Probe::Live;
        case RecordExtent::Truncated:
            return Probe::Truncated;
        case RecordExtent::Corrupt:
            break;
    }
    return Probe::Broken;
}

size_t TLetterChain::FindLiveRecord(size_t from, size_t limit) const {
    static constexpr uint8_t kLead[] = {0, 0, 0, 0, kFormatByte};
    size_t end = 0, damageAt = 0;
    limit = std::min(limit, size_);
    for (size_t at = from; at < limit && at + sizeof kLead <= size_;) {
        // A lead starts before `limit`: no zero further on is looked for.
        const void* hit = std::memchr(data_ + at, 0, limit - at);
        if (!hit) break;
        at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data_);
        if (at >= limit || at + sizeof kLead > size_) break;
        if (std::memcmp(data_ + at, kLead, sizeof kLead) == 0 &&
            ProbeAt(at, end, damageAt) == Probe::Live)
            return at;
        ++at;
    }
    return limit;
}

void TLetterChain::AddGap(size_t from, size_t to, size_t damageAt) {
    // A hole that led straight to broken bytes was no sound hole: its bytes go with the gap.
    if (holeTo_ == from) {
        from = holeAt_;
        --holes_;
        holeTo_ = kNowhere;
    }
    // A gap that follows a record found by an earlier search grows instead of starting anew.
    if (!gaps_.empty() && gaps_.back().to == from)
        gaps_.back().to = to;
    else
        gaps_.push_back({from, to, damageAt});
    pos_ = to;
}

void TLetterChain::Break(size_t at, size_t damageAt, End end, bool badHole) {
    const size_t next = FindLiveRecord(at + 1, size_);
    if (next < size_) {
        AddGap(at, next, damageAt);
        return;
    }
    if (end == End::Damaged && holeTo_ == at) {
        at = holeAt_;
        --holes_;
    }
    pos_ = at;
    badHole_ = badHole;
    Finish(end, damageAt);
}

bool TLetterChain::Next(Record& record) {
    size_t end = 0, damageAt = 0, after = 0, afterDamage = 0;
    while (!ended_) {
        switch (ProbeAt(pos_, end, damageAt)) {
            case Probe::End:
                Finish(End::Whole, pos_);
                return false;
            case Probe::Truncated:
                if (size_ - pos_ < kMarkerSize) {
                    Finish(End::Interrupted, pos_);
                    return false;
                }
                Break(pos_, damageAt, End::Interrupted, false);
                continue;
            case Probe::Broken:
                Break(pos_, damageAt, End::Damaged, LongAt(data_ + pos_) != kLiveMarker);
                continue;
            case Probe::Hole:
                record = {false, pos_, pos_ + kMarkerSize, end};
                last_ = holeAt_ = pos_;
                holeTo_ = end;
                ++holes_;
                pos_ = end;
                return true;
            case Probe::Live:
                break;
        }
        // A whole record followed by broken bytes may owe its length to a damaged field that
        // carried it over the start of the next record: when a record that reads cleanly starts
        // inside it, this record is the damage.
        if (const Probe next = ProbeAt(end, after, afterDamage);
            next == Probe::Broken || next == Probe::Truncated) {
            const size_t inside = FindLiveRecord(pos_ + kMarkerSize, end);
            if (inside < end) {
                AddGap(pos_, inside, end);
                continue;
            }
        }
        record = {true, pos_, pos_ + kMarkerSize, end};
        last_ = pos_;
        pos_ = end;
        return true;
    }
    return false;
}

void TLetterChain::Damage() {
    Break(last_, last_, End::Damaged, false);
}

}  // namespace tarnel
