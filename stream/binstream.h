// Plain binary streams: the primitive encodings every data file is built from.
//
// All multi-byte values are little-endian with no padding. A short string is a length byte and
// that many bytes; a long string is a 16-bit length (0 = absent, 0xFFFF = empty, else 1..65533)
// and the bytes; the format byte holds the major version in its high nibble and the minor in its
// low nibble (every writer here writes 0x10).
//
// TBinOut collects bytes in memory; the caller then saves them whole (atomically) or appends them
// to a file. TBinIn reads from a byte range it owns (a whole file read at Open) and
// never reads past its end: a read that runs out sets the bad state (and eof), returns what a
// read at end of file gives (0xFF for a byte, 0 for the rest) and leaves the position at the end.
// Lengths and counts from a file are checked against Remaining() before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

inline constexpr uint8_t kFormatByte = 0x10;  // version 1.0
inline constexpr uint16_t kLongStringNull = 0;
inline constexpr uint16_t kLongStringEmpty = 0xFFFF;
inline constexpr size_t kLongStringMax = 65533;

enum class StreamState : unsigned { Good = 0, Eof = 1, Fail = 2, Bad = 4 };

class TBinOut {
  public:
    virtual ~TBinOut() = default;

    void WriteByte(uint8_t v) { buf_.push_back(v); }
    void WriteWord(uint16_t v);
    void WriteLong(uint32_t v);
    void WriteBytes(const void* data, size_t n);
    // At most 255 bytes are written; callers never pass more (a longer text is cut).
    void WriteShortString(std::string_view s);
    // nullopt writes the absent form; a text longer than 65533 bytes is cut.
    void WriteLongString(const std::optional<std::string>& s);
    void WriteLongString(const char* s);  // null pointer = absent
    void WriteFormatByte(int major = 1, int minor = 0) {
        WriteByte(static_cast<uint8_t>((major << 4) | (minor & 0x0F)));
    }

    // Overwrites 4 bytes at `offset` (for offsets patched after the fact).
    void PatchLong(size_t offset, uint32_t v);

    size_t Size() const { return buf_.size(); }
    // Drops the bytes, keeping the memory for reuse.
    void Clear() { buf_.clear(); }
    // Drops the first `n` bytes (those written out), moving the rest to the front.
    void DropFront(size_t n) { buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(n)); }
    // Adds `n` bytes at the end for the caller to fill, valid until the next write.
    uint8_t* Extend(size_t n) {
        buf_.resize(buf_.size() + n);
        return buf_.data() + buf_.size() - n;
    }
    const std::vector<uint8_t>& Bytes() const { return buf_; }
    std::vector<uint8_t> TakeBytes() { return std::move(buf_); }

    // Writes the bytes to `path` through a temporary file in the same directory, flushed and
    // renamed over the old file. Returns 0 or the errno of the failure; a failed save leaves the
    // old file as it was.
    int SaveAtomically(const std::string& path) const;
    // Appends the bytes to the end of `path` (creating it) and flushes. Returns 0 or an errno.
    int AppendTo(const std::string& path) const;

  private:
    std::vector<uint8_t> buf_;
};

class TBinIn {
  public:
    TBinIn() = default;
    // Reads from a copy of `bytes`.
    explicit TBinIn(std::vector<uint8_t> bytes);
    // Reads from bytes owned by the caller, which must outlive the stream.
    TBinIn(const uint8_t* data, size_t size);
    virtual ~TBinIn();
    TBinIn(const TBinIn&) = delete;
    TBinIn& operator=(const TBinIn&) = delete;

    // Opens an existing file for reading (it is never created). On failure the stream is in the
    // fail state with no bytes and OpenError() holds the errno.
    bool Open(const std::string& path);
    int OpenError() const { return openErrno_; }

    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadLong();
    bool ReadBytes(void* out, size_t n);
    std::string ReadShortString();
    // Stores at most `capacity` bytes; the rest of the stored string is skipped.
    std::string ReadShortString(size_t capacity);
    // nullopt for the absent form, and for a length past the end (which also sets the bad state).
    std::optional<std::string> ReadLongString();
    uint8_t ReadFormatByte() { return ReadByte(); }

    size_t Tell() const { return pos_; }
    void Seek(size_t pos);
    size_t Size() const { return size_; }
    size_t Remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ >= size_; }
    const uint8_t* Data() const { return data_; }

    bool Good() const { return state_ == 0; }
    bool Eof() const { return state_ & unsigned(StreamState::Eof); }
    bool Fail() const {
        return state_ & (unsigned(StreamState::Fail) | unsigned(StreamState::Bad));
    }
    bool Bad() const { return state_ & unsigned(StreamState::Bad); }
    void SetState(StreamState s) { state_ |= unsigned(s); }
    void ClearState() { state_ = 0; }
    unsigned State() const { return state_; }

  private:
    bool Need(size_t n);
    void Release();

    std::vector<uint8_t> owned_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    unsigned state_ = 0;
    int openErrno_ = 0;
};

}  // namespace tarnel
