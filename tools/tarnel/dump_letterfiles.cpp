// `tarnel dump` for letter files (In Box, Out Box, folders, bundles) and the folder directory.
//
// A letter file is listed record by record: the marker's offset and value, then for a live letter
// its list line, status and length; a hole shows where it jumps to. Linked entries are not looked
// up (the listing reads one file), so their names show as the program shows a person it cannot
// find. An append cut short at the end is shown as such; a damaged stretch is damage, and the
// listing goes on at the next letter that reads after it, as the program's reading does.
#include <cctype>
#include <string>

#include "postoffice/mailrefs.h"
#include "store/folderdirectory.h"
#include "store/letter.h"
#include "store/letterchain.h"
#include "tools/tarnel/dumpwalker.h"

namespace tarnel::tool {
namespace {

const char* const kStatusNames[] = {"New", "Received", "Sent", "Pending", "Failed"};

bool Digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool IsLetterFileName(std::string_view name) {
    if (name == "inbox.dat" || name == "outbox.dat") return true;
    auto numbered = [&](std::string_view prefix, size_t digits) {
        if (name.size() < prefix.size() + 4 || name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - 4) != ".dat")
            return false;
        std::string_view n = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        return Digits(n) && (digits == 0 || n.size() == digits);
    };
    return numbered("folder", 2) || numbered("bndl", 0);
}

void ListLetterFile(TDumpWalker& w) {
    TBinIn& in = w.In();
    const size_t size = in.Size();
    const TMailRefs none;
    size_t live = 0;
    bool unreadable = false;
    TLetterChain chain(in.Data(), size);
    TLetterChain::Record rec;
    size_t gapsShown = 0;
    auto showGaps = [&] {
        for (; gapsShown < chain.Gaps().size(); ++gapsShown) {
            const TLetterChain::Gap& g = chain.Gaps()[gapsShown];
            in.Seek(g.from);
            w.Note("damaged from here (found at byte " + std::to_string(g.damageAt) + ") to byte " +
                   std::to_string(g.to) +
                   ", where a letter reads again; the program keeps these bytes in a side file");
        }
    };
    while (chain.Next(rec)) {
        showGaps();
        in.Seek(rec.marker);
        w.Long("marker");
        if (!rec.live) {
            w.Note("  = hole (deleted letter), next record at " + std::to_string(rec.end));
            continue;
        }
        TBinIn letterIn(in.Data(), size);
        letterIn.Seek(rec.body);
        TLetter letter;
        letter.ReadFolder(letterIn, none, nullptr);
        if (!letterIn.Good()) {
            chain.Damage();
            unreadable = chain.Ended();
            continue;
        }
        ++live;
        uint16_t status = letter.RawStatus();
        w.Note("  letter: " + letter.ListLine());
        w.Note(std::string("  status ") +
               (status < std::size(kStatusNames) ? kStatusNames[status] : "not a status") +
               ", service id " + std::to_string(letter.Addresses().StoredServiceId()) + ", " +
               std::to_string(rec.end - rec.marker) + " bytes");
    }
    showGaps();
    in.Seek(chain.StopAt());
    // The marker of the record the walk could not take, as far as the file holds one.
    if (chain.Ending() != TLetterChain::End::Whole && !chain.EndedInMarker() && !unreadable)
        w.Long("marker");
    switch (chain.Ending()) {
        case TLetterChain::End::Whole:
            in.Seek(size);
            if (live == 0 && chain.Holes() == 0 && chain.Gaps().empty())
                w.Note("no letters");
            else
                w.Note(std::to_string(live) + " letters, " + std::to_string(chain.Holes()) +
                       " holes (removed on the next read)");
            if (!chain.Gaps().empty())
                w.DamageAt(chain.Gaps().front().damageAt,
                           "a damaged stretch; the program reports \"Corrupt Folder File "
                           "(folder??.dat)\", keeps the stretch in a side file and lists the "
                           "letters after it");
            return;
        case TLetterChain::End::Interrupted:
            w.Stop(chain.EndedInMarker() ? "the file ends inside a marker: an interrupted append, "
                                           "kept in a side file and dropped on the next read"
                                         : "the file ends inside this letter: an interrupted "
                                           "append, kept in a side file and dropped on the "
                                           "next read");
            return;
        case TLetterChain::End::Damaged:
            if (chain.DamagedHole())
                w.DamageAt(chain.DamageAt(),
                           "a hole whose marker does not point forward into the file; the "
                           "program reports \"Corrupt Folder File (folder??.dat)\"");
            else
                w.DamageAt(chain.DamageAt(),
                           "a damaged letter record; the program reports \"Corrupt Folder File "
                           "(folder??.dat)\" and keeps the rest of the file in a side file");
            return;
    }
}

void ListFolderDirectory(TDumpWalker& w) {
    w.FormatByte("file format");
    for (int i = 0; i < TFolderDirectory::kSlots && w.Ok(); ++i) {
        auto name = w.LongString("slot " + std::to_string(i));
        if (name && w.Ok()) w.Note("  file " + TFolderDirectory::FileNameOf(i));
    }
    if (w.Ok() && !w.AtEnd()) w.Note("bytes after the 100 slots (ignored)");
}

const TDumpFormatRegistration kLetterFileFormat(
    {"letter file",
     [](std::string_view name, const std::vector<uint8_t>&) { return IsLetterFileName(name); },
     ListLetterFile, true});
const TDumpFormatRegistration kFolderDirectoryFormat({"folder directory",
                                                      [](std::string_view name,
                                                         const std::vector<uint8_t>&) {
                                                          return name ==
                                                                 TFolderDirectory::kFileName;
                                                      },
                                                      ListFolderDirectory});

}  // namespace
}  // namespace tarnel::tool
