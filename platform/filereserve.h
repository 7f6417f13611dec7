// Reserving a long file's disk blocks ahead of its writing.
//
// A file that grows by buffered writes has each new block reserved, accounted and mapped as its
// page is first written, and allocated again when it goes to the disk. Told how far the file has
// been written, this reserves the blocks of the next stretch in one call (fallocate, keeping the
// file's size), so that the writes land in blocks the file already has. Nothing is reserved until
// kStart bytes have been written since Reset; the first stretch takes in those bytes too (their
// blocks may not be allocated yet), so that the file lies in one run of blocks where the disk has
// room; each stretch reaches past the end by as much as has been written since Reset, at least
// kStretch and at most kMaxStretch. Release gives back what lies past the file's
// end once the writing is over, and must come before the file's flush to disk; cutting the file
// shorter gives it back too. It is only a hint: the file's bytes and size never change, and a file
// system that cannot reserve (or has no room to) is simply written without it.
#pragma once

#include <cstddef>

namespace tarnel {

class TFileReserve {
  public:
    static constexpr size_t kStart = 1024 * 1024;
    static constexpr size_t kStretch = 8 * 1024 * 1024;
    static constexpr size_t kMaxStretch = 64 * 1024 * 1024;

    // `fd` has been written up to `end`.
    void Written(int fd, size_t end);
    // Gives back the blocks reserved past the end of `fd`, as it stands.
    void Release(int fd);
    // Writing starts (again) at `from`; nothing is reserved.
    void Reset(size_t from = 0) {
        from_ = reserved_ = from;
        failed_ = false;
    }

  private:
    size_t from_ = 0;
    size_t reserved_ = 0;
    bool failed_ = false;
};

}  // namespace tarnel
