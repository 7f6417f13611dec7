// Any bytes loaded as a letter's text, whole and with a character limit: no crash, no read past
// the file buffer (the loader reads ahead of the file's end in blocks), and the text holds no
// blanked control character, stays within 60000 characters when loaded whole (or the limit when
// cut) and is refused when the file alone is longer, and holds every character of the file other
// than its line ends, in order (the first of them when cut).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/letter.h"

using namespace tarnel;

namespace {

const std::string& TempPath() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz_loadtext_XXXXXX";
        int fd = ::mkstemp(tmpl);
        if (fd < 0) std::abort();
        ::close(fd);
        return std::string(tmpl);
    }();
    static const bool removeAtExit = (std::atexit([] { ::unlink(path.c_str()); }), true);
    (void)removeAtExit;
    return path;
}

// The text's characters other than CR and LF, which must be the file's (control characters
// blanked), all of them when loaded whole, the first of them when cut.
std::string Kept(const std::string& s) {
    std::string kept;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c != '\r' && c != '\n') kept += c >= 1 && c <= 31 && (c < '\t' || c > '\r') ? ' ' : ch;
    }
    return kept;
}

void Check(const TLetter& l, const std::string& file, bool whole) {
    for (char ch : l.Text()) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 1 && c <= 31 && (c < '\t' || c > '\r')) std::abort();
    }
    const std::string text = Kept(l.Text());
    if (whole ? text != file : file.compare(0, text.size(), text) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = TempPath();
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return 0;
    bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    if (!written) return 0;

    const std::string file = Kept(std::string(reinterpret_cast<const char*>(data), size));
    TLetter whole;
    bool ok = whole.LoadTextFromFile(path, TLetter::kWholeFile);
    if (ok && whole.Text().size() > TLetter::kMaxText) std::abort();
    if (ok && size > TLetter::kMaxText) std::abort();
    if (ok) Check(whole, file, true);

    TLetter cut;
    const size_t limit = size % 300 + 1;
    if (!cut.LoadTextFromFile(path, limit)) std::abort();
    if (cut.Text().size() > limit) std::abort();
    Check(cut, file, false);
    return 0;
}
