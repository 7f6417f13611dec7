/*
 * Moves letter text between letters and plain files. Import tries the whole file before settling
 * for a cut text, while export gathers the letters into one string that is then written in a
 * single call, replacing the target or added to its end.
 */
#include "store/lettertextfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "platform/atomicfile.h"
#include "store/letter.h"

namespace tarnel {

ImportedText ImportLetterText(TLetter& letter, const std::string& path) {
    if (letter.LoadTextFromFile(path, TLetter::kWholeFile)) return ImportedText::Whole;
    // Whole-file mode also fails for a file that cannot be read; the cut load tells which.
    if (letter.LoadTextFromFile(path, TLetter::kMaxText)) return ImportedText::Cut;
    return ImportedText::Unreadable;
}

std::string LetterExportText(const std::vector<const TLetter*>& letters) {
    std::ostringstream out;
    for (const TLetter* l : letters)
        l->WriteHeaderText(out);
    return std::move(out).str();
}

int ExportLetterText(const std::string& text, const std::string& path, bool append) {
    if (!append) return WriteFileAtomically(path, text.data(), text.size());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    struct stat st {};
    // The size is taken before the first write, because a failed append is cut back to it.
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return err;
    }
    int err = 0;
    const char* p = text.data();
    size_t left = text.size();
    while (!err && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        // A write may take only part of the text, so the loop goes on from the first byte not yet
        // written.
        p += n;
        left -= size_t(n);
    }
    if (!err && ::fdatasync(fd) != 0) err = errno;
    // The cut needs the descriptor still open, and its own failure is ignored so that err keeps
    // the first cause.
    if (err) (void)::ftruncate(fd, st.st_size);
    if (::close(fd) != 0 && !err) err = errno;
    return err;
}

}  // namespace tarnel
