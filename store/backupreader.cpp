/*
 * Walks the section chain of a backup file and hands out names, dates and letter records from it.
 * Two positions are kept apart: pos_ moves along the chain in NextSection, while the caller's pos,
 * set by FolderName and advanced by NextRecord and NextRecords, moves inside one folder, so
 * reading letters does not disturb the walk. Find and ReadHeader move pos_ as well, so a fresh
 * walk after them needs Rewind. Only the chain walk sets damaged_, and Open clears it.
 */
#include "store/backupreader.h"

#include <algorithm>

#include "store/letterrecord.h"

namespace tarnel {

bool TBackupReader::Open(const std::string& path) {
    damaged_ = false;
    Rewind();
    return in_.Open(path);
}

bool TBackupReader::HasSignature() {
    uint32_t signature = 0;
    return in_.Parse(0, sizeof(uint32_t), [&](TBinIn& in) { signature = in.ReadLong(); }) &&
           signature == kBackupSignature;
}

bool TBackupReader::NextSection(TSection& section) {
    // pos_ starts at 4, so for an empty file the first test must come before the unsigned
    // subtraction, which would wrap. One to three stray bytes end the chain without counting as
    // damage.
    if (pos_ >= in_.Size() || in_.Size() - pos_ < sizeof(uint32_t)) return false;
    uint32_t next = 0;
    std::optional<std::string> name;
    size_t content = 0;
    if (!in_.Parse(
            pos_, in_.Size(),
            [&](TBinIn& in) {
                next = in.ReadLong();
                name = in.ReadLongString();
            },
            &content)) {
        damaged_ = true;
        return false;
    }
    if (!name || name->empty()) return false;
    // Since content lies past pos_, this makes each step go forward and the chain cannot loop. For
    // a header ending at offset 30 in a 500-byte file, next may be anything from 30 (an empty
    // section) to 500.
    if (next < content || next > in_.Size()) {
        damaged_ = true;
        return false;
    }
    section.name = std::move(*name);
    section.content = content;
    section.end = next;
    pos_ = next;
    return true;
}

std::optional<TBackupReader::TSection> TBackupReader::Find(const std::string& name) {
    Rewind();
    TSection s;
    while (NextSection(s))
        if (s.name == name) return s;
    return std::nullopt;
}

std::optional<std::vector<std::string>> TBackupReader::NameList(const TSection& section) {
    std::optional<std::vector<std::string>> names;
    in_.Parse(section.content, section.end, [&](TBinIn& in) {
        // Parse can run this again on a larger window, so names from a cut run are dropped first.
        names.reset();
        uint16_t n = in.ReadWord();
        // Two bytes per name is the least accepted: a count of 65535 needs 131070 bytes remaining,
        // which keeps a wrong count from driving the reserve below.
        if (!in.Good() || size_t(n) * 2 > in.Remaining()) {
            in.SetState(StreamState::Fail);
            return;
        }
        names.emplace();
        names->reserve(n);
        for (uint16_t i = 0; i < n && in.Good(); ++i) {
            std::optional<std::string> name = in.ReadLongString();
            names->push_back(name.value_or(""));
        }
        if (!in.Good()) names.reset();
    });
    return names;
}

std::optional<std::pair<uint32_t, uint32_t>> TBackupReader::DateRange(const TSection& section) {
    uint32_t earliest = 0, latest = 0;
    if (!in_.Parse(section.content, section.end, [&](TBinIn& in) {
            earliest = in.ReadLong();
            latest = in.ReadLong();
        }))
        return std::nullopt;
    return std::make_pair(earliest, latest);
}

std::optional<std::string> TBackupReader::FolderName(const TSection& section, size_t& pos) {
    std::optional<std::string> name;
    if (!in_.Parse(
            section.content, section.end, [&](TBinIn& in) { name = in.ReadLongString(); }, &pos))
        return std::nullopt;
    return name.value_or("");
}

TBackupReader::Next TBackupReader::NextRecord(const TSection& section, size_t& pos,
                                              TRecord& record) {
    bool marked = false;
    TRecordScan scan{RecordExtent::Corrupt, 0};
    const uint8_t* data = nullptr;
    size_t end = pos;
    const bool read = in_.Parse(
        pos, section.end,
        [&](TBinIn& in) {
            const uint32_t marker = in.ReadLong();
            marked = in.Good() && marker == kBackupLetterMarker;
            // Any other long ends the folder, so kBackupFolderEnd needs no test of its own.
            // Leaving marked false is what later tells End from Damaged.
            if (!marked) return;
            data = in.Data() + in.Tell();
            scan = ScanLetterRecord(LetterForm::Backup, data, in.Remaining());
            // A record the window cuts reads as short: the window grows and the scan runs again.
            if (scan.kind == RecordExtent::Complete)
                in.Seek(in.Tell() + scan.length);
            else
                in.SetState(StreamState::Fail);
        },
        &end);
    if (!marked) return Next::End;
    if (!read) return Next::Damaged;
    record = {data, scan.length, scan.date, scan};
    pos = end;
    return Next::Letter;
}

size_t TBackupReader::NextRecords(const TSection& section, size_t& pos, TRecord* records,
                                  size_t max, Next& next) {
    if (max == 0 || (next = NextRecord(section, pos, records[0])) != Next::Letter) return 0;
    size_t n = 1;
    constexpr size_t kMarkerSize = sizeof(uint32_t);
    while (n < max && pos < section.end) {
        size_t avail = 0;
        // Only bytes already in the window are looked at, since another read would invalidate the
        // records gathered so far. They may reach into the next section, hence the cut to
        // section.end.
        const uint8_t* p = in_.Held(pos, avail);
        avail = std::min(avail, section.end - pos);
        if (avail < kMarkerSize || (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                    uint32_t(p[3]) << 24) != kBackupLetterMarker)
            break;
        const TRecordScan scan =
            ScanLetterRecord(LetterForm::Backup, p + kMarkerSize, avail - kMarkerSize);
        if (scan.kind != RecordExtent::Complete) break;
        records[n++] = {p + kMarkerSize, scan.length, scan.date, scan};
        pos += kMarkerSize + scan.length;
    }
    return n;
}

std::optional<TBackupReader::THeader> TBackupReader::ReadHeader() {
    if (!HasSignature()) return std::nullopt;
    Rewind();
    std::optional<std::vector<std::string>> folders;
    std::optional<std::pair<uint32_t, uint32_t>> range;
    TSection s;
    // A list that does not read leaves its optional empty, so a later section of the same name can
    // still fill it.
    while ((!folders || !range) && NextSection(s)) {
        if (!folders && s.name == kFolderListSection) folders = NameList(s);
        if (!range && s.name == kDateRangeSection) range = DateRange(s);
    }
    if (!folders || !range) return std::nullopt;
    return THeader{std::move(*folders), range->first, range->second};
}

}  // namespace tarnel
