/*
 * Measures how far one letter record reaches in a byte buffer, without building the letter, and
 * tells a record cut short from one with a wrong format byte. Scan walks the fixed fields and
 * strings itself and leaves the address entries to Entries, which steps singly through Entry or in
 * strides through Jump. Jumps are remembered by start offset, so scans that meet at the same entry
 * share the work; this holds while the buffer's bytes stay the same.
 */
#include "store/folderrecordscanner.h"

#include "stream/binstream.h"

namespace tarnel {
namespace {

uint16_t WordAt(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

// One folder-form entry: format byte, link word, then the two-byte person id when linked, or the
// address and the name as long strings.
TFolderRecordScanner::TStep TFolderRecordScanner::Entry(size_t at) const {
    size_t p = at;
    // Subtracting avoids overflow as long as p is at most size_, which holds because each advance
    // is checked first.
    auto need = [&](size_t n) { return n <= size_ - p; };
    if (!need(1)) return {false, p, RecordExtent::Truncated};
    if (data_[p++] != kFormatByte) return {false, p, RecordExtent::Corrupt};
    if (!need(2)) return {false, p, RecordExtent::Truncated};
    const uint16_t linked = WordAt(data_ + p);
    p += 2;
    if (linked) {
        if (!need(2)) return {false, p, RecordExtent::Truncated};
        return {true, p + 2, RecordExtent::Complete};
    }
    for (int i = 0; i < 2; ++i) {
        if (!need(2)) return {false, p, RecordExtent::Truncated};
        const uint16_t n = WordAt(data_ + p);
        p += 2;
        // These two length words mean that no bytes follow, so they are sorted out before being
        // taken as lengths.
        if (n == kLongStringNull || n == kLongStringEmpty) continue;
        if (!need(n)) return {false, p, RecordExtent::Truncated};
        p += n;
    }
    return {true, p, RecordExtent::Complete};
}

TFolderRecordScanner::TJump TFolderRecordScanner::Jump(int level, size_t at) {
    auto& memo = jumps_[level - 1];
    if (auto it = memo.find(at); it != memo.end()) return it->second;
    TJump out{0, kWhole};
    size_t cur = at;
    for (uint32_t i = 0; i < kFan; ++i) {
        if (level == 1) {
            const TStep s = Entry(cur);
            if (!s.ok) {
                out.failedAfter = i;
                break;
            }
            cur = s.pos;
        } else {
            const TJump j = Jump(level - 1, cur);
            if (j.failedAfter != kWhole) {
                // Counts the whole entries before the failure: three good strides and then 5
                // entries give 3 * kFan + 5.
                out.failedAfter = i * kFan + j.failedAfter;
                break;
            }
            cur = j.pos;
        }
    }
    if (out.failedAfter == kWhole) out.pos = cur;
    memo.emplace(at, out);
    return out;
}

TFolderRecordScanner::TStep TFolderRecordScanner::Entries(size_t at, uint32_t count) {
    // Few entries are walked as they stand; many go by the remembered jumps, the longest first,
    // down to single entries near the end or where the walk fails.
    if (count > kFan) {
        for (int level = 2; level >= 1; --level) {
            const uint32_t span = level == 2 ? kFan * kFan : kFan;
            while (count >= span) {
                const TJump j = Jump(level, at);
                // A failed stride is not taken; shorter ones and then single entries close in on
                // the bad entry, so the result carries its exact position and kind.
                if (j.failedAfter != kWhole) break;
                at = j.pos;
                count -= span;
            }
        }
    }
    for (; count > 0; --count) {
        const TStep s = Entry(at);
        if (!s.ok) return s;
        at = s.pos;
    }
    return {true, at, RecordExtent::Complete};
}

TRecordScan TFolderRecordScanner::Scan(size_t at) {
    // A start past the end thus yields Truncated with length 0.
    if (at > size_) at = size_;
    size_t p = at;
    auto need = [&](size_t n) { return n <= size_ - p; };
    auto stop = [&](RecordExtent kind) { return TRecordScan{kind, p - at}; };
    // letter: format, status, date; address: format, count, entries, service id; subject, text
    if (!need(1)) return stop(RecordExtent::Truncated);
    if (data_[p++] != kFormatByte) return stop(RecordExtent::Corrupt);
    if (!need(6)) return stop(RecordExtent::Truncated);
    p += 6;
    if (!need(1)) return stop(RecordExtent::Truncated);
    if (data_[p++] != kFormatByte) return stop(RecordExtent::Corrupt);
    if (!need(2)) return stop(RecordExtent::Truncated);
    const uint16_t count = WordAt(data_ + p);
    p += 2;
    const TStep entries = Entries(p, count);
    // Taken over before the check, so that a stop reports the length up to the failing point.
    p = entries.pos;
    if (!entries.ok) return stop(entries.kind);
    if (!need(2)) return stop(RecordExtent::Truncated);
    p += 2;
    for (int i = 0; i < 2; ++i) {
        if (!need(2)) return stop(RecordExtent::Truncated);
        const uint16_t n = WordAt(data_ + p);
        p += 2;
        if (n == kLongStringNull || n == kLongStringEmpty) continue;
        if (!need(n)) return stop(RecordExtent::Truncated);
        p += n;
    }
    // The shortest whole record, with no entries and two strings without bytes, is 1 + 6 + 1 + 2 +
    // 2 + 2 + 2 = 16 bytes.
    return stop(RecordExtent::Complete);
}

}  // namespace tarnel
