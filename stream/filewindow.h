// Reading records out of a file a window of bytes at a time, so that what is held in memory does
// not grow with the file.
//
// A record is read by a parse function over a TBinIn that starts at the record and holds the
// bytes of the window from there on. Readers of records check counts and lengths against the
// bytes left, so a record cut by the window's end reads as damaged or short: whenever a parse
// fails and the window has not yet reached the record's limit, the window is read again from the
// record on, twice as large, and the parse runs again. A failure with the window reaching the
// limit is the record's own. A window also moves forward when a parse starts near its end, so a
// walk over a file from start to end reads each byte about once.
//
// The file is read with pread, never mapped: letter files are cut in place, and a mapping of a
// file that shrinks under it would fault instead of reading short.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stream/binstream.h"

namespace tarnel {

class TFileWindow {
  public:
    static constexpr size_t kDefaultChunk = 256 * 1024;

    // `chunk`: the window's usual size (a single record read wants a small one).
    explicit TFileWindow(size_t chunk = kDefaultChunk) : chunk_(chunk) {}
    // Over bytes the caller keeps for the window's life: everything is in the window.
    TFileWindow(const uint8_t* data, size_t size) : data_(data), size_(size), winEnd_(size) {}
    ~TFileWindow();
    TFileWindow(const TFileWindow&) = delete;
    TFileWindow& operator=(const TFileWindow&) = delete;

    // Opens an existing regular file; false with OpenError holding the errno.
    bool Open(const std::string& path);
    int OpenError() const { return openErrno_; }
    // The file's size when it was opened.
    size_t Size() const { return size_; }

    // The bytes from `pos` on as far as the window holds them, having made it hold at least `need`
    // of them where the file has as many; `avail` gets how many there are (0 past the end). Valid
    // until the next Peek or Parse. For walks that read what they can in place and call Parse
    // only for a record the window cuts.
    const uint8_t* Peek(size_t pos, size_t need, size_t& avail) {
        Cover(pos, size_, need);
        const size_t end = fd_ < 0 ? size_ : winEnd_;
        avail = pos < end && pos >= (fd_ < 0 ? 0 : winStart_) ? end - pos : 0;
        return avail ? Bytes(pos) : nullptr;
    }
    size_t Chunk() const { return chunk_; }
    // The bytes from `pos` on that the window holds now, without reading: `avail` gets how many
    // (0 when it holds none from there).
    const uint8_t* Held(size_t pos, size_t& avail) const {
        const size_t start = fd_ < 0 ? 0 : winStart_, end = fd_ < 0 ? size_ : winEnd_;
        avail = pos >= start && pos < end ? end - pos : 0;
        return avail ? Bytes(pos) : nullptr;
    }

    // Reads the record at `pos`, which must end at or before `limit` (cut to Size()): `parse`
    // reads it from `in` and leaves `in` good when it could. Returns whether it could; `end` gets
    // where the record ended (on failure, where the parse stopped).
    template <typename F>
    bool Parse(size_t pos, size_t limit, F&& parse, size_t* end = nullptr) {
        if (limit > size_) limit = size_;
        if (pos > limit) pos = limit;
        size_t need = chunk_ / 4;
        for (;;) {
            Cover(pos, limit, need);
            limit = std::min(limit, size_);  // a short read ended the file sooner
            const size_t avail = std::min(winEnd_, limit) - pos;
            TBinIn in(Bytes(pos), avail);
            parse(in);
            if (end) *end = pos + in.Tell();
            if (in.Good()) return true;
            if (pos + avail >= limit) return false;
            need = std::max(avail * 2, chunk_);
        }
    }

  private:
    // Makes the window hold [pos, pos + need) or up to `limit`, reading at least a chunk from
    // `pos` on when it does not.
    void Cover(size_t pos, size_t limit, size_t need);
    const uint8_t* Bytes(size_t pos) const {
        return fd_ < 0 ? data_ + pos : buf_.data() + (pos - winStart_);
    }

    size_t chunk_ = kDefaultChunk;
    int fd_ = -1;
    int openErrno_ = 0;
    const uint8_t* data_ = nullptr;  // over caller's bytes: all of them
    size_t size_ = 0;
    std::vector<uint8_t> buf_;
    size_t winStart_ = 0;
    size_t winEnd_ = 0;
};

}  // namespace tarnel
