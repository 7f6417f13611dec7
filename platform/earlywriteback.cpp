#include "platform/earlywriteback.h"

#include <fcntl.h>

namespace tarnel {

void TEarlyWriteback::Written(int fd, size_t end) {
    if (end < started_ || end - started_ < kStep) {
        if (end < started_) started_ = end;
        return;
    }
    (void)::sync_file_range(fd, static_cast<off_t>(started_), static_cast<off_t>(end - started_),
                            SYNC_FILE_RANGE_WRITE);
    started_ = end;
}

}  // namespace tarnel
