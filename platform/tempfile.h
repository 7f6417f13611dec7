// Temporary files with a name prefix, in the temporary directory.
//
// MakeTempFile creates a new, empty file of its own (mode 0600) named "<prefix>XXXXXX" in $TMPDIR
// (or /tmp) and returns its path; the caller writes it and removes it when done. The file exists
// when the function returns, so no other program can take the name in between.
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

// The directory temporary files go to: $TMPDIR when it names a directory, else /tmp.
std::string TempDirectory();

// Creates the file and returns its path; an empty string on failure, with `err` set to the errno.
std::string MakeTempFile(std::string_view prefix, int* err = nullptr);

}  // namespace tarnel
