/*
 * Steps through a letter file by position, with pos_ as the one cursor that Scan and Read share,
 * so each successful call of either consumes one record. Both first let ToLiveRecord hop over
 * holes to a live marker, then measure or parse the body behind it. pos_ moves past a record only
 * on success; after Irregular it stays where the walk stopped, until Rewind.
 */
#include "store/letterwalk.h"

#include <cerrno>
#include <limits>

#include "store/letter.h"
#include "store/letterchain.h"
#include "store/letterrecord.h"

namespace tarnel {
namespace {
constexpr size_t kMarkerSize = TLetterChain::kMarkerSize;
}  // namespace

void TLetterWalk::Rewind() {
    opened_ = window_.Open(path_);
    missing_ = !opened_ && window_.OpenError() == ENOENT;
    pos_ = 0;
}

TLetterWalk::Step TLetterWalk::ToLiveRecord() {
    // The first step opens the file. One that failed to open for a reason other than being absent
    // is tried again at the next step, while a missing one stays empty until Rewind.
    if (!opened_ && !missing_) Rewind();
    if (missing_) return Step::End;
    if (!opened_ || window_.Size() > std::numeric_limits<uint32_t>::max()) return Step::Irregular;
    for (;;) {
        const size_t size = window_.Size();
        if (pos_ == size) return Step::End;
        size_t avail = 0;
        const uint8_t* m = window_.Peek(pos_, kMarkerSize, avail);
        if (size - pos_ < kMarkerSize || avail < kMarkerSize) return Step::Irregular;
        const uint32_t marker =
            uint32_t(m[0]) | uint32_t(m[1]) << 8 | uint32_t(m[2]) << 16 | uint32_t(m[3]) << 24;
        if (marker == TLetterChain::kLiveMarker) return Step::Letter;
        // A hole's marker is the file position where the walk goes on, so it must lie past the
        // marker itself or the loop would not advance. In a file of 500 bytes, a hole at 100 may
        // point to 180, but 103 is refused; 500 gives End on the next round.
        if (marker < pos_ + kMarkerSize || marker > size) return Step::Irregular;
        pos_ = marker;
    }
}

TLetterWalk::Step TLetterWalk::Scan(TFields& fields) {
    if (Step s = ToLiveRecord(); s != Step::Letter) return s;
    // The record is read in place in the window; only one the window cuts goes the way of Parse.
    const size_t body = pos_ + kMarkerSize;
    size_t avail = 0;
    const uint8_t* record = window_.Peek(body, window_.Chunk() / 4, avail);
    const TRecordScan scan = record ? ScanLetterRecord(LetterForm::Folder, record, avail)
                                    : TRecordScan{RecordExtent::Truncated, 0};
    // When the bytes already reached the end of the file, a larger window cannot help: the record
    // itself is short, and the walk is Irregular.
    if (scan.kind == RecordExtent::Truncated && body + avail < window_.Size())
        return ScanCut(fields);
    if (scan.kind != RecordExtent::Complete) return Step::Irregular;
    fields = {static_cast<uint32_t>(body), scan.date, scan.serviceId, record, scan.length, scan};
    pos_ = body + scan.length;
    return Step::Letter;
}

TLetterWalk::Step TLetterWalk::ScanCut(TFields& fields) {
    const size_t body = pos_ + kMarkerSize;
    TRecordScan scan{RecordExtent::Corrupt, 0};
    const uint8_t* record = nullptr;
    size_t end = 0;
    bool read = window_.Parse(
        body, window_.Size(),
        [&](TBinIn& in) {
            record = in.Data() + in.Tell();
            scan = ScanLetterRecord(LetterForm::Folder, record, in.Remaining());
            // A record the window cuts reads as short: the window grows and the scan runs again.
            // Wrong format bytes are wrong in any window.
            if (scan.kind == RecordExtent::Complete)
                in.Seek(in.Tell() + scan.length);
            else if (scan.kind == RecordExtent::Truncated)
                in.SetState(StreamState::Fail);
        },
        &end);
    // Wrong format bytes leave the stream state untouched, so `read` alone does not show them; the
    // kind has to be checked as well.
    if (!read || scan.kind != RecordExtent::Complete) return Step::Irregular;
    fields = {static_cast<uint32_t>(body), scan.date, scan.serviceId, record, scan.length, scan};
    pos_ = end;
    return Step::Letter;
}

TLetterWalk::Step TLetterWalk::Read(TLetter& letter, uint32_t& offset) {
    if (Step s = ToLiveRecord(); s != Step::Letter) return s;
    const size_t body = pos_ + kMarkerSize;
    size_t end = 0;
    if (!window_.Parse(
            body, window_.Size(), [&](TBinIn& in) { letter.ReadFolder(in, refs_, nullptr); }, &end))
        return Step::Irregular;
    offset = static_cast<uint32_t>(body);
    pos_ = end;
    return Step::Letter;
}

}  // namespace tarnel
