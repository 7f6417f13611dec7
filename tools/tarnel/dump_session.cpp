// `tarnel dump modem.ses`: the listing of a call's session file (see exchange/sessionfile.h), one
// line per record with its offset: the time, what was sent or received (escaped, long chunks cut
// short) and each event. A file that does not read back whole is damaged at the offset the
// reader names.
#include <string>
#include <vector>

#include "exchange/sessionfile.h"
#include "tools/tarnel/dumpwalker.h"

namespace tarnel::tool {
namespace {

bool DetectSession(std::string_view, const std::vector<uint8_t>& bytes) {
    const auto magic = TSessionFile::kMagic;
    return bytes.size() >= magic.size() &&
           std::string_view(reinterpret_cast<const char*>(bytes.data()), magic.size()) == magic;
}

void ListSession(TDumpWalker& w) {
    std::string_view all(reinterpret_cast<const char*>(w.In().Data()), w.Remaining());
    std::string error;
    auto file = ReadSessionFile(all, error);
    w.Note("session file, version " + std::to_string(TSessionFile::kVersion));
    if (!file) {
        // The reader's message starts with "offset N: ".
        size_t offset = 0;
        if (error.starts_with("offset ")) offset = std::stoul(error.substr(7));
        w.DamageAt(offset, error.substr(error.find(": ") + 2));
        return;
    }
    for (const TSessionRecord& r : file->records) {
        w.In().Seek(r.offset);
        w.Note(DescribeSessionRecord(r));
    }
    w.In().Seek(all.size());
}

const TDumpFormatRegistration kSession{{"session", DetectSession, ListSession}};

}  // namespace
}  // namespace tarnel::tool
