// A file written piece by piece that replaces its target only when it is complete.
//
// Open makes a temporary file next to the target; Append adds bytes at its end and Patch
// overwrites bytes already written (a length or an offset known only later); Commit flushes the
// file to disk and renames it over the target, keeping the old file's permission bits. Past its
// first MiB a long file is written from a helper thread (platform/writebehind.h), which also
// starts the disk's writing of it as it goes, so that Commit waits only for the last of it; a
// write failing there fails a later call. Its blocks are reserved ahead of the writes
// (platform/filereserve.h), and the cached pages of a long target are dropped meanwhile
// (platform/cachedrop.h), so that the rename has little to free. A writer that is destroyed
// without a successful Commit removes its temporary file, so a failed or abandoned write leaves
// the target as it was. Each call returns 0 or the errno of the failure; after a failure every
// later call fails with the same errno.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/cachedrop.h"
#include "platform/earlywriteback.h"
#include "platform/filereserve.h"
#include "platform/writebehind.h"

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
    int Error() const { return error_ ? error_ : behind_ ? behind_->Error() : 0; }

  private:
    // Past this size the appends are written from a helper thread (platform/writebehind.h).
    static constexpr size_t kBehindFrom = 1024 * 1024;

    // Waits for the helper's writes; 0 or the errno of the first that failed.
    int Drain();

    std::string path_;
    std::string temp_;
    int fd_ = -1;
    size_t size_ = 0;
    int error_ = 0;
    TEarlyWriteback writeback_;
    TFileReserve reserve_;
    TCacheDrop drop_;
    std::unique_ptr<TWriteBehind> behind_;
};

}  // namespace tarnel
