// A letter record handed on as the pieces it is made of, in order, so that it is copied once, to
// where it goes: a restore's recast (store/recordrecast.h) gives a backup record's bytes around a
// service id of its own, and the folder's batch (TLetterFile::AppendOnlyRecord) copies them in.
// Pieces point into bytes their maker keeps until the record has been handed on; the few bytes
// of the record's own live in the object, which therefore is neither copied nor moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarnel {

class TRecordPieces {
  public:
    static constexpr size_t kMaxPieces = 4;
    static constexpr size_t kOwnBytes = 8;

    TRecordPieces() = default;
    TRecordPieces(const TRecordPieces&) = delete;
    TRecordPieces& operator=(const TRecordPieces&) = delete;

    // The whole record as one piece.
    TRecordPieces(const uint8_t* data, size_t size) { Add(data, size); }

    void Clear() { count_ = size_ = own_ = 0; }
    // Appends `size` bytes kept by the caller.
    void Add(const uint8_t* data, size_t size) {
        pieces_[count_++] = {data, size};
        size_ += size;
    }
    // Appends bytes of the record's own (at most kOwnBytes in all), copied into the object.
    void AddOwn(const uint8_t* data, size_t size) {
        std::memcpy(ownBytes_ + own_, data, size);
        Add(ownBytes_ + own_, size);
        own_ += size;
    }

    size_t Size() const { return size_; }
    // Writes the record's Size() bytes to `to`.
    void CopyTo(uint8_t* to) const {
        for (size_t i = 0; i < count_; ++i) {
            std::memcpy(to, pieces_[i].data, pieces_[i].size);
            to += pieces_[i].size;
        }
    }

  private:
    struct TPiece {
        const uint8_t* data;
        size_t size;
    };
    TPiece pieces_[kMaxPieces];
    size_t count_ = 0;
    size_t size_ = 0;
    uint8_t ownBytes_[kOwnBytes];
    size_t own_ = 0;
};

}  // namespace tarnel
