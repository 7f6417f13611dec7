#include "store/backupreader.h"

namespace tarnel {

bool TBackupReader::Open(const std::string& path) {
    damaged_ = false;
    Rewind();
    return in_.Open(path);
}

bool TBackupReader::HasSignature() const {
    if (in_.Size() < sizeof(uint32_t)) return false;
    TBinIn head(in_.Data(), sizeof(uint32_t));
    return head.ReadLong() == kBackupSignature;
}

bool TBackupReader::NextSection(TSection& section) {
    if (pos_ >= in_.Size() || in_.Size() - pos_ < sizeof(uint32_t)) return false;
    in_.ClearState();
    in_.Seek(pos_);
    uint32_t next = in_.ReadLong();
    std::optional<std::string> name = in_.ReadLongString();
    if (!in_.Good()) {
        damaged_ = true;
        return false;
    }
    if (!name || name->empty()) return false;
    if (next < in_.Tell() || next > in_.Size()) {
        damaged_ = true;
        return false;
    }
    section.name = std::move(*name);
    section.content = in_.Tell();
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

TBinIn TBackupReader::Content(const TSection& section) const {
    return TBinIn(in_.Data() + section.content, section.end - section.content);
}

std::optional<std::vector<std::string>> TBackupReader::NameList(const TSection& section) const {
    TBinIn in = Content(section);
    uint16_t n = in.ReadWord();
    if (!in.Good() || size_t(n) * 2 > in.Remaining()) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(n);
    for (uint16_t i = 0; i < n; ++i) {
        std::optional<std::string> name = in.ReadLongString();
        if (!in.Good()) return std::nullopt;
        names.push_back(name.value_or(""));
    }
    return names;
}

std::optional<std::pair<uint32_t, uint32_t>> TBackupReader::DateRange(
    const TSection& section) const {
    TBinIn in = Content(section);
    uint32_t earliest = in.ReadLong();
    uint32_t latest = in.ReadLong();
    if (!in.Good()) return std::nullopt;
    return std::make_pair(earliest, latest);
}

std::optional<TBackupReader::THeader> TBackupReader::ReadHeader() {
    if (!HasSignature()) return std::nullopt;
    Rewind();
    std::optional<std::vector<std::string>> folders;
    std::optional<std::pair<uint32_t, uint32_t>> range;
    TSection s;
    while ((!folders || !range) && NextSection(s)) {
        if (!folders && s.name == kFolderListSection) folders = NameList(s);
        if (!range && s.name == kDateRangeSection) range = DateRange(s);
    }
    if (!folders || !range) return std::nullopt;
    return THeader{std::move(*folders), range->first, range->second};
}

}  // namespace tarnel
