/*
 * Creates the temporary file and hands its path to a TPrintFile before any text is written, so
 * that each later failure removes the file through the destructor.
 */
#include "store/printfile.h"

#include <unistd.h>

#include <cerrno>

#include "platform/tempfile.h"
#include "store/letter.h"

namespace tarnel {

constexpr std::string_view kPrintFilePrefix = "pr";

std::unique_ptr<TPrintFile> TPrintFile::Write(const TLetter& letter, int* err) {
    int e = 0;
    std::string path = MakeTempFile(kPrintFilePrefix, &e);
    if (path.empty()) {
        if (err) *err = e;
        return nullptr;
    }
    std::unique_ptr<TPrintFile> file(new TPrintFile(path));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        errno = 0;
        if (!out || !letter.WriteHeaderText(out) || !out.flush()) {
            // A stream can fail without setting errno, so EIO stands in when it is still 0.
            if (err) *err = errno ? errno : EIO;
            return nullptr;
        }
    }
    file->in_.open(path, std::ios::binary);
    if (!file->in_) {
        if (err) *err = errno ? errno : EIO;
        return nullptr;
    }
    if (err) *err = 0;
    return file;
}

TPrintFile::~TPrintFile() {
    in_.close();
    ::unlink(path_.c_str());
}

}  // namespace tarnel
