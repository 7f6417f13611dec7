// Where a script's compiled image (".scc") lives and when it may be used.
//
// The image sits next to the script: the script's file name with everything after its last "."
// replaced by "scc", or with ".scc" appended when the file name has no "." (a "." in a directory
// name does not count). It is current when both files exist and the image is not older than the
// script (modification times to the nanosecond; a time of zero, as a file system without times
// gives, never makes it stale). A script whose own name ends in ".scc" has no usable image: it
// would be its own cache.
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

std::string SccPathFor(std::string_view scriptPath);
// Whether `sccPath` may be reloaded instead of compiling `scriptPath`.
bool SccIsCurrent(const std::string& sccPath, const std::string& scriptPath);

}  // namespace tarnel
