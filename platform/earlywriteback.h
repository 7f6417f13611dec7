// Starting the disk writes of a file that is being written out long before it is flushed.
//
// A file written whole and then flushed waits at the flush for every byte to reach the disk. Told
// how far the file has been written, this starts the disk's writing of each further mebibyte at
// once (sync_file_range with SYNC_FILE_RANGE_WRITE, which does not wait for it), so that the disk
// works while the writer still computes the rest and the final flush finds little left to do.
// It is only a hint: it changes nothing in the file, ignores every failure (the flush that
// follows reports them) and never takes the place of that flush.
#pragma once

#include <cstddef>

namespace tarnel {

class TEarlyWriteback {
  public:
    static constexpr size_t kStep = 1024 * 1024;

    // The bytes of `fd` before `end` are written; writing starts from where the last call left
    // off. A new file (or a rewritten one) starts again with Reset.
    void Written(int fd, size_t end);
    void Reset(size_t from = 0) { started_ = from; }

  private:
    size_t started_ = 0;
};

}  // namespace tarnel
