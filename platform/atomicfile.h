// Whole-file writes that never leave half a file, and appends.
//
// WriteFileAtomically writes to a temporary file in the target's directory, flushes it to disk
// and renames it over the target: after a crash or a full disk the old file is there whole, or the
// new one is. The new file keeps the old file's permission bits (0644 less the umask for a new
// one, or `mode` when given).
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnel {

// Returns 0, or the errno of the step that failed (the target is then unchanged).
int WriteFileAtomically(const std::string& path, const void* data, size_t size,
                        std::optional<mode_t> mode = std::nullopt);
// Flushes the directory that holds `path` to disk, so that a file just created or renamed there
// stays after a crash.
void SyncDirectoryOf(const std::string& path);
// Appends to `path` (created when missing) and flushes. Returns 0 or an errno.
int AppendToFile(const std::string& path, const void* data, size_t size);
// Reads a whole file; nullopt with `err` set when it cannot be read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, int* err = nullptr);

}  // namespace tarnel
