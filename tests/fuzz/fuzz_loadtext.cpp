// Any bytes loaded as a letter's text, whole and with a character limit: no crash, no read past
// the file buffer (the loader reads ahead of the file's end in blocks), and the text holds no
// blanked control character, stays within 60000 characters when loaded whole and is refused when
// the file alone is longer.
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

void Check(const TLetter& l) {
    for (char ch : l.Text()) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 1 && c <= 31 && (c < '\t' || c > '\r')) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = TempPath();
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return 0;
    bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    if (!written) return 0;

    TLetter whole;
    bool ok = whole.LoadTextFromFile(path, TLetter::kWholeFile);
    if (ok && whole.Text().size() > TLetter::kMaxText) std::abort();
    if (ok && size > TLetter::kMaxText) std::abort();
    Check(whole);

    TLetter cut;
    if (!cut.LoadTextFromFile(path, size % 300 + 1)) std::abort();
    Check(cut);
    return 0;
}
