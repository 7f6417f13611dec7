// `tarnel dump` for backup files (".mmb"): the signature, the section chain with each section's
// content, and the letters of every folder by their list lines.
#include <string>

#include "postoffice/mailrefs.h"
#include "store/backupreader.h"
#include "store/letter.h"
#include "tools/tarnel/dumpwalker.h"

namespace tarnel::tool {
namespace {

// Lists a 16-bit count and then that many strings. The loop also ends at the first failed read, so
// a corrupt count such as 65535 does not run on past the end of the data.
void ListNames(TDumpWalker& w, const char* what) {
    uint16_t n = w.Word("count");
    for (uint16_t i = 0; i < n && w.Ok(); ++i)
        w.LongString(what);
}

// Lists one folder section: its name, then letters that each follow a marker, up to `end`, the
// offset of the next section. A different marker value ends the letters without being damage. The
// total is noted only when no read failed.
void ListMailFolder(TDumpWalker& w, size_t end) {
    TBinIn& in = w.In();
    const TMailRefs none;
    w.LongString("folder");
    size_t letters = 0;
    while (w.Ok() && in.Tell() < end) {
        uint32_t marker = w.Long("marker");
        if (!w.Ok() || marker != kBackupLetterMarker) break;
        // The letter gets its own reader that stops at the section's end, so a corrupt length
        // cannot run into the next section. Both readers start at the same data pointer, so their
        // offsets can be exchanged directly.
        TBinIn letterIn(in.Data(), end);
        letterIn.Seek(in.Tell());
        TLetter letter;
        letter.ReadBackup(letterIn, none, nullptr);
        if (!letterIn.Good()) {
            w.Damage(
                "a letter that cannot be read; the program reports \"Backup File is "
                "Corrupt\" and restores nothing more of this folder");
            return;
        }
        ++letters;
        w.Note("  letter: " + letter.ListLine());
        // The walker's reader has not moved while the letter was read; without this step the next
        // marker would be taken from the letter's own bytes.
        in.Seek(letterIn.Tell());
    }
    if (w.Ok()) w.Note(std::to_string(letters) + " letters");
}

void ListBackup(TDumpWalker& w) {
    w.Long("signature");
    TBinIn& in = w.In();
    while (w.Ok() && !w.AtEnd()) {
        size_t start = in.Tell();
        uint32_t next = w.Long("next section at");
        auto name = w.LongString("section");
        if (!w.Ok()) return;
        // An absent or empty name closes the chain. This is tested before the offset, so the
        // closing entry's offset may hold any value.
        if (!name || name->empty()) {
            w.Note("end of the section chain");
            return;
        }
        // The next section may not start before the current position, which is already past this
        // section's name, so each round moves forward and the loop must end. With a section at
        // byte 4, an offset of 4 is refused. An offset equal to the file size is accepted and ends
        // the loop through AtEnd.
        if (next < in.Tell() || next > in.Size()) {
            w.DamageAt(start, "the section's offset does not point forward into the file");
            return;
        }
        w.Indent();
        if (*name == kFolderListSection) {
            ListNames(w, "folder");
        } else if (*name == kServiceListSection) {
            ListNames(w, "service");
        } else if (*name == kDateRangeSection) {
            w.Date("earliest");
            w.Date("latest");
        } else if (*name == kMailFolderSection) {
            ListMailFolder(w, next);
        } else {
            w.Note("a section this program does not read (skipped)");
        }
        w.Outdent();
        if (!w.Ok()) return;
        // The position comes from the chain, not from where the listing stopped, so unknown
        // sections and unlisted bytes are skipped.
        in.Seek(next);
    }
}

const TDumpFormatRegistration kBackupFormat(
    {"backup file",
     [](std::string_view name, const std::vector<uint8_t>& bytes) {
         // The length test comes first because substr would throw for a name shorter than four
         // characters. Only the two spellings match, so a name ending in ".Mmb" is recognised by
         // its signature alone.
         bool mmb = name.size() > 4 && (name.substr(name.size() - 4) == ".mmb" ||
                                        name.substr(name.size() - 4) == ".MMB");
         bool signature = bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFF &&
                          bytes[2] == 0xFF && bytes[3] == 0xFF;
         return mmb || signature;
     },
     ListBackup});

}  // namespace
}  // namespace tarnel::tool
