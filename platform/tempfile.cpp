/*
 * Picks the temporary directory and creates a uniquely named empty file there, returning its path
 * rather than an open descriptor.
 */
#include "platform/tempfile.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tarnel {

std::string TempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    struct stat st {};
    // A relative TMPDIR is passed over, because its meaning would change with the current
    // directory.
    if (dir && *dir == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    return "/tmp";
}

std::string MakeTempFile(std::string_view prefix, int* err) {
    // A slash in the prefix would leave the temporary directory.
    std::string clean;
    for (char c : prefix)
        clean += c == '/' ? '_' : c;
    std::string path = TempDirectory() + "/" + clean + "XXXXXX";
    // mkstemp overwrites the six X in place, so path then holds the real name.
    int fd = ::mkstemp(path.data());
    if (fd < 0) {
        if (err) *err = errno;
        return {};
    }
    ::close(fd);
    if (err) *err = 0;
    return path;
}

}  // namespace tarnel
