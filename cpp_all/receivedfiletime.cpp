/*
 * Gives the file one time as both access and modification time.
 */
#include "cpp_all/receivedfiletime.h"

#include <utime.h>

namespace tarnel {

void SetReceivedFileTime(const std::string& path, time_t when) {
    struct utimbuf times = {when, when};
    utime(path.c_str(), &times);
}

}  // namespace tarnel
