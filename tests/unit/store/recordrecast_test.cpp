/*
 * Checks that recasting a letter record between its folder and backup forms gives the same bytes
 * as reading it into a TLetter and writing that out, or declines and leaves the output as it was.
 * Each case is built as folder bytes and recast to a backup. The backup made through the letter,
 * not the recast's own output, then feeds the way back. Last, that way back is run from a scan of
 * the record as well, with and without an address book, and compared with the walking one.
 */
#include "store/recordrecast.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/heldletters.h"
#include "store/letter.h"
#include "store/letterrecord.h"
#include "store/recordpieces.h"
#include "stream/binstream.h"
#include "tests/support/mailfixture.h"

namespace tarnel {
namespace {

using Bytes = std::vector<uint8_t>;
using Text = std::optional<std::string>;

// One entry of the record. A nonzero linked sends out person and leaves address and name unused;
// zero sends out the two strings instead.
struct TEntryBytes {
    uint16_t linked = 0;
    Text address;  // literal entries
    Text name;
    uint16_t person = 0;  // linked entries
};

struct TFolderRecord {
    std::vector<TEntryBytes> entries;
    uint16_t serviceId = kNoId;
    Text subject;
    Text text;
    // Must not exceed the record's size, as the subtraction in FolderBytes would wrap.
    size_t cut = 0;  // bytes taken off the end
};

// Long strings written with their length as it stands (the writer would cut a 65534-byte one).
void PutString(TBinOut& os, const Text& s) {
    // Absent and empty strings have marker words of their own with no bytes after them, so a case
    // can tell the two apart.
    if (!s) return os.WriteWord(kLongStringNull);
    if (s->empty()) return os.WriteWord(kLongStringEmpty);
    // The length must fit 16 bits: 65536 would go out as 0 with all its bytes behind it.
    os.WriteWord(static_cast<uint16_t>(s->size()));
    os.WriteBytes(s->data(), s->size());
}

// Writes the fields one by one instead of through a TLetter, so that a case can hold what a letter
// would not write, such as a single entry or a missing last byte.
Bytes FolderBytes(const TFolderRecord& r) {
    TBinOut os;
    os.WriteFormatByte();
    os.WriteWord(static_cast<uint16_t>(LetterStatus::Received));
    os.WriteLong(790000000u);
    os.WriteFormatByte();
    os.WriteWord(static_cast<uint16_t>(r.entries.size()));
    for (const TEntryBytes& e : r.entries) {
        os.WriteFormatByte();
        os.WriteWord(e.linked);
        if (e.linked) {
            os.WriteWord(e.person);
        } else {
            PutString(os, e.address);
            PutString(os, e.name);
        }
    }
    os.WriteWord(r.serviceId);
    PutString(os, r.subject);
    PutString(os, r.text);
    Bytes b = os.TakeBytes();
    // The length words stay as written: with the text "text" and a cut of 1, the word says 4 but
    // three bytes follow.
    b.resize(b.size() - r.cut);
    return b;
}

// What reading a record as a letter and writing it in the other form gives; nullopt when it does
// not read.
std::optional<Bytes> Rewritten(const Bytes& record, bool fromFolder, const TMailRefs& refs,
                               std::optional<uint32_t>* digest = nullptr) {
    TLetter letter;
    TBinIn in(record.data(), record.size());
    if (fromFolder)
        letter.ReadFolder(in, refs, nullptr);
    else
        letter.ReadBackup(in, refs, nullptr);
    // Good() catches a record that ends too early, the position one that has bytes left over.
    if (!in.Good() || in.Tell() != record.size()) return std::nullopt;
    TBinOut os;
    if (fromFolder)
        letter.WriteBackup(os);
    else
        letter.WriteFolder(os, refs);
    if (digest) *digest = THeldLetters::Digest(letter);
    return os.TakeBytes();
}

TEST(RecordRecast, GivesTheBytesOfTheBuiltLetterOrDeclines) {
    test::TMailWorld world;
    const uint16_t alpha = static_cast<uint16_t>(world.postOffice.IdOf(world.alpha));
    const std::string longest(kLongStringMax, 'x');
    const std::string tooLong(kLongStringMax + 1, 'x');
    const TEntryBytes x{0, "x@alpha", "X"}, y{0, "y@alpha", "Y"};
    struct TCase {
        const char* what;
        TFolderRecord record;
        bool toBackup;  // the folder record is recast
        bool toFolder;  // and the backup record made of it
    } cases[] = {
        {"literal entries, a known service", {{x, y}, alpha, "Hello", "Text\r\n"}, true, true},
        {"absent and empty strings, no service",
         {{{0, std::nullopt, ""}, {0, "", std::nullopt}}, kNoId, std::nullopt, ""},
         true,
         true},
        {"a service the post office does not have", {{x, y}, 77, "s", "t"}, true, true},
        {"three entries", {{x, y, x}, alpha, "s", "t"}, true, true},
        {"the longest text", {{x, y}, alpha, "s", longest}, true, true},
        {"a text the writer cuts", {{x, y}, alpha, "s", tooLong}, false, true},
        {"an entry linked to a person", {{{1, {}, {}, 0}, y}, alpha, "s", "t"}, false, false},
        {"a literal address the book knows",
         {{{0, "bob@alpha", "B"}, y}, alpha, "s", "t"},
         true,
         false},
        // Reading adds empty entries up to two, which the backup then holds.
        {"one entry", {{x}, alpha, "s", "t"}, false, true},
        {"no entries", {{}, kNoId, "s", "t"}, false, true},
        {"cut short", {{x, y}, alpha, "s", "text", 1}, false, false},
    };
    // Shared by all the cases, so anything left behind by one record, declined or not, would show
    // in the next.
    TRecordRecast recast(world.refs);
    // Without an address book no address is read as a link: a restore into a data directory that
    // has none takes the record as its scan measured it.
    const TMailRefs noBook(&world.postOffice, nullptr);
    TRecordRecast recastNoBook(noBook);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes folder = FolderBytes(c.record);
        TBinOut out;
        out.WriteByte(0xAB);  // the recast appends
        ASSERT_EQ(recast.FolderToBackup(folder.data(), folder.size(), out), c.toBackup);
        // Worked out even when the recast declined, since the second half needs it: the one-entry
        // record comes out here as a backup of two entries, which can be recast.
        std::optional<Bytes> backup = Rewritten(folder, true, world.refs);
        if (c.toBackup) {
            ASSERT_TRUE(backup);
            // Skips the 0xAB put in beforehand.
            EXPECT_EQ(Bytes(out.Bytes().begin() + 1, out.Bytes().end()), *backup);
        } else {
            // After a decline the marker byte is still alone in the output.
            EXPECT_EQ(out.Size(), 1u);
        }
        // A record that does not read has no backup form, so its toFolder value is not looked at.
        if (!backup) continue;

        TBinOut back;
        TRecordRecast::TParts parts;
        ASSERT_EQ(recast.BackupToFolder(backup->data(), backup->size(), back, parts), c.toFolder);
        std::optional<uint32_t> digest;
        std::optional<Bytes> expected = Rewritten(*backup, false, world.refs, &digest);
        ASSERT_TRUE(expected);
        if (c.toFolder) {
            EXPECT_EQ(back.Bytes(), *expected);
            // The parts handed back must be enough to get the letter's digest without building the
            // letter.
            EXPECT_EQ(THeldLetters::Digest(parts.date, parts.subject, parts.text), *digest);
        } else {
            EXPECT_EQ(back.Size(), 0u);
        }

        // The recast of a measured record agrees with the one that walks the record itself.
        const TRecordScan scan =
            ScanLetterRecord(LetterForm::Backup, backup->data(), backup->size());
        ASSERT_EQ(scan.kind, RecordExtent::Complete);
        using TWith = std::pair<TRecordRecast*, const TMailRefs*>;
        // For the second recast no fixed outcome is expected, just that both ways agree: an
        // address the book knows makes the first one decline, but is no link without a book.
        for (auto [r, refs] : {TWith{&recast, &world.refs}, TWith{&recastNoBook, &noBook}}) {
            SCOPED_TRACE(refs == &noBook ? "no address book" : "the address book");
            TBinOut whole;
            TRecordRecast::TParts wholeParts, scannedParts;
            const bool walked =
                r->BackupToFolder(backup->data(), backup->size(), whole, wholeParts);
            TRecordPieces pieces;
            ASSERT_EQ(r->BackupToFolder(backup->data(), scan, pieces, scannedParts), walked);
            if (!walked) continue;
            Bytes scanned(pieces.Size());
            pieces.CopyTo(scanned.data());
            EXPECT_EQ(scanned, whole.Bytes());
            // Read with this round's refs, because the same address can come out as a link under
            // one and as a literal under the other.
            EXPECT_EQ(scanned, Rewritten(*backup, false, *refs));
            EXPECT_EQ(scannedParts.date, wholeParts.date);
            EXPECT_EQ(scannedParts.subject, wholeParts.subject);
            EXPECT_EQ(scannedParts.text, wholeParts.text);
        }
    }
}

}  // namespace
}  // namespace tarnel
