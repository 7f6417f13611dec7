// The sender's date on a received file.
//
// ZMODEM's file information and Kermit's date attribute tell when the file was last changed at
// the sender; once the file is complete it gets that time as its own modification time. Best
// effort: a file system that refuses is not a transfer error.
#pragma once

#include <ctime>
#include <string>

namespace tarnel {

void SetReceivedFileTime(const std::string& path, time_t when);

}  // namespace tarnel
