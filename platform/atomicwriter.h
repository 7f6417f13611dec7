// A file written piece by piece that replaces its target only when it is complete.
//
// Open makes a temporary file next to the target; Append adds bytes at its end and Patch
// overwrites bytes already written (a length or an offset known only later); Commit flushes the
// file to disk and renames it over the target, keeping the old file's permission bits. The disk's
// writing of a long file starts while it is appended (platform/earlywriteback.h), so that Commit
// waits only for the last of it; its blocks are reserved ahead of the writes
// (platform/filereserve.h), and the cached pages of a long target are dropped meanwhile
// (platform/cachedrop.h), so that the rename has little to free. A writer that is destroyed
// without a successful Commit removes its temporary file, so a failed or abandoned write leaves
// the target as it was. Each call returns 0 or the errno of the failure; after a failure every
// later call fails with the same errno.
#pragma once

#include <cstddef>
#include <string>

#include "platform/cachedrop.h"
#include "platform/earlywriteback.h"
#include "platform/filereserve.h"

namespace tarnel {

class TAtomicWriter {
  public:
    explicit TAtomicWriter(std::string path) : path_(std::move(path)) {}
    ~TAtomicWriter();
    TAtomicWriter(const TAtomicWriter&) = delete;
    TAtomicWriter& operator=(const TAtomicWriter&) = delete;

    int Open();
    int Append(const void* data, size_t size);
    int Patch(size_t offset, const void* data, size_t size);
    int Commit();

    size_t Size() const { return size_; }
    int Error() const { return error_; }

  private:
    std::string path_;
    std::string temp_;
    int fd_ = -1;
    size_t size_ = 0;
    int error_ = 0;
    TEarlyWriteback writeback_;
    TFileReserve reserve_;
    TCacheDrop drop_;
};

}  // namespace tarnel
