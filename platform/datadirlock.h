// The lock of a data directory: whoever writes its files (the program or a `tarnel` command)
// holds it for as long as it works there, so two writers never interleave their letters.
//
// The lock is an advisory flock on the file "tarnel.lock" in the data directory, kept open while
// it is held; the system drops it with the process, so a writer that crashed or was killed never
// blocks the next one. The holder writes its process id and name into the file, so that a writer
// that is refused can say who holds the directory. Readers (`tarnel dump`) take no lock.
#pragma once

#include <sys/types.h>

#include <string>

namespace tarnel {

class TDataDirLock {
  public:
    static constexpr const char* kFileName = "tarnel.lock";

    enum class Result {
        Acquired,     // held until Release or destruction
        InUse,        // another writer holds it (Holder() says who, when it could be read)
        Unavailable,  // the lock file cannot be opened (Error() holds the errno)
    };

    explicit TDataDirLock(std::string dataDirectory);
    ~TDataDirLock();
    TDataDirLock(const TDataDirLock&) = delete;
    TDataDirLock& operator=(const TDataDirLock&) = delete;

    // Tries once, without waiting. Calling it again while held changes nothing.
    Result Acquire();
    void Release();
    bool Held() const { return fd_ >= 0; }

    const std::string& Directory() const { return directory_; }
    std::string Path() const;
    // After InUse: the holder's process id (0 when it could not be read) and its name as the
    // system knows it ("" when unknown).
    pid_t Holder() const { return holder_; }
    const std::string& HolderName() const { return holderName_; }
    int Error() const { return error_; }

    // The one line that tells the user why the directory could not be used, after InUse or
    // Unavailable: "The data directory /d is in use by process 812 (tarnel); ...".
    std::string RefusalMessage() const;

  private:
    void ReadHolder(int fd);

    std::string directory_;
    int fd_ = -1;
    pid_t holder_ = 0;
    std::string holderName_;
    int error_ = 0;
};

}  // namespace tarnel
