/*
 * Writes and reads binary records, with numbers stored low byte first. TBinOut gathers the bytes
 * in memory, so that a value can be patched before the buffer goes to a file; TBinIn reads from a
 * block of bytes that it owns or borrows. Its read methods ask Need before they touch the data,
 * and a failed Need leaves the position at the end, so later reads of a byte or more fail too
 * until Seek or Open moves it.
 */
#include "stream/binstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomicfile.h"

namespace tarnel {

void TBinOut::WriteWord(uint16_t v) {
    // 0x1234 goes out as 34 12.
    buf_.push_back(static_cast<uint8_t>(v));
    buf_.push_back(static_cast<uint8_t>(v >> 8));
}

void TBinOut::WriteLong(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        buf_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void TBinOut::WriteBytes(const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    buf_.insert(buf_.end(), p, p + n);
}

void TBinOut::WriteShortString(std::string_view s) {
    // The length is a single byte, so a text of 300 bytes is stored as its first 255.
    if (s.size() > 255) s = s.substr(0, 255);
    WriteByte(static_cast<uint8_t>(s.size()));
    WriteBytes(s.data(), s.size());
}

// Null and empty are kept apart by two reserved length words with no bytes after them;
// ReadLongString turns them back into nullopt and an empty string.
void TBinOut::WriteLongString(const std::optional<std::string>& s) {
    if (!s) {
        WriteWord(kLongStringNull);
    } else if (s->empty()) {
        WriteWord(kLongStringEmpty);
    } else {
        size_t n = std::min(s->size(), kLongStringMax);
        WriteWord(static_cast<uint16_t>(n));
        WriteBytes(s->data(), n);
    }
}

void TBinOut::WriteLongString(const char* s) {
    WriteLongString(s ? std::optional<std::string>(s) : std::nullopt);
}

// Overwrites four bytes already written, for a value known only later. The buffer never grows:
// bytes that would fall past its end are dropped.
void TBinOut::PatchLong(size_t offset, uint32_t v) {
    for (int i = 0; i < 4 && offset + i < buf_.size(); ++i)
        buf_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

int TBinOut::SaveAtomically(const std::string& path) const {
    return WriteFileAtomically(path, buf_.data(), buf_.size());
}

int TBinOut::AppendTo(const std::string& path) const {
    return AppendToFile(path, buf_.data(), buf_.size());
}

TBinIn::TBinIn(std::vector<uint8_t> bytes) : owned_(std::move(bytes)) {
    data_ = owned_.data();
    size_ = owned_.size();
}

// The bytes are borrowed, not copied, so the caller must keep them alive as long as this stream
// reads them.
TBinIn::TBinIn(const uint8_t* data, size_t size) : data_(data), size_(size) {}

TBinIn::~TBinIn() {
    Release();
}

void TBinIn::Release() {
    owned_.clear();
    data_ = nullptr;
    size_ = pos_ = 0;
}

bool TBinIn::Open(const std::string& path) {
    // The old content goes first, so a failed open leaves an empty stream and not the previous
    // file's data.
    Release();
    state_ = 0;
    openErrno_ = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        openErrno_ = errno;
        SetState(StreamState::Fail);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        openErrno_ = fstat(fd, &st) != 0 ? errno : EISDIR;
        ::close(fd);
        SetState(StreamState::Fail);
        return false;
    }
    size_t size = static_cast<size_t>(st.st_size);
    // The file is read, not mapped: letter files are cut in place, and a mapping of a file that
    // shrinks under it would fault instead of reading short.
    owned_.resize(size);
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, owned_.data() + got, size - got);
        // A signal may interrupt the read before any byte arrives; that is no error, and the read
        // is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // If the file ended early or a read failed, the buffer shrinks to what arrived, so no zero
    // filler is taken for data.
    owned_.resize(got);
    ::close(fd);
    data_ = owned_.data();
    size_ = owned_.size();
    return true;
}

bool TBinIn::Need(size_t n) {
    // Comparing with the bytes left, instead of adding n to the position, cannot overflow; it
    // relies on the position never passing the size. With size 10 and position 8, a request for 4
    // fails as only 2 are left.
    if (n <= size_ - pos_) return true;
    pos_ = size_;
    SetState(StreamState::Eof);
    SetState(StreamState::Bad);
    return false;
}

uint8_t TBinIn::ReadByte() {
    // 0xFF is also a valid byte, as 0 is a valid word or long, so only the stream state tells a
    // short read from data.
    if (!Need(1)) return 0xFF;
    return data_[pos_++];
}

uint16_t TBinIn::ReadWord() {
    if (!Need(2)) return 0;
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t TBinIn::ReadLong() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | data_[pos_ + i];
    pos_ += 4;
    return v;
}

bool TBinIn::ReadBytes(void* out, size_t n) {
    if (!Need(n)) return false;
    // An empty stream may have a null data pointer, which memcpy must not get even for zero bytes.
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
}

std::string TBinIn::ReadShortString() {
    return ReadShortString(255);
}

std::string TBinIn::ReadShortString(size_t capacity) {
    if (!Need(1)) return {};
    size_t n = data_[pos_++];
    if (!Need(n)) return {};
    // The capacity limits the result, not the distance moved: a stored length of 40 with capacity
    // 31 returns 31 bytes but skips all 40, so the next field is read from its proper place.
    std::string s(reinterpret_cast<const char*>(data_ + pos_), std::min(n, capacity));
    pos_ += n;
    return s;
}

std::optional<std::string> TBinIn::ReadLongString() {
    if (!Need(2)) return std::nullopt;
    uint16_t n = ReadWord();
    if (n == kLongStringNull) return std::nullopt;
    if (n == kLongStringEmpty) return std::string();
    // A text cut short gives nullopt, the same answer as a stored null; the stream state tells
    // them apart.
    if (!Need(n)) return std::nullopt;
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
}

void TBinIn::Seek(size_t pos) {
    // The end itself is a valid target; going past it stops at the end and marks the stream as a
    // short read does.
    if (pos > size_) {
        pos_ = size_;
        SetState(StreamState::Eof);
        SetState(StreamState::Bad);
        return;
    }
    pos_ = pos;
}

}  // namespace tarnel
