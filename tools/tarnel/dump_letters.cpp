// `tarnel dump` for letters in their stream form and for "letters.dat" (the desktop letters):
// each letter's status, date, entries, service id, subject and the length of its text.
#include <string>

#include "postoffice/idxcoll.h"
#include "store/colltletter.h"
#include "tools/tarnel/dumpwalker.h"

namespace tarnel::tool {
namespace {

// The status is an index into the names, 0 to 4. A value of 5 or more gets the fallback text
// instead of reading past the table.
const char* StatusName(uint16_t s) {
    static const char* const kNames[] = {"New", "Received", "Sent", "Pending", "Failed"};
    return s < std::size(kNames) ? kNames[s] : "not a status: shown as a corrupt letter";
}

// True only when the format byte was read and has the expected value. A byte that could not be
// read skips the damage message here and gives false through the last line.
bool RecordFormat(TDumpWalker& w, const char* label) {
    if (w.FormatByte(label) != kFormatByte && w.Ok()) {
        w.Damage("the program reports \"Corrupt Desktop Letter File (letters.dat)\"");
        return false;
    }
    return w.Ok();
}

// Walks the fields in their stored order, with a second format byte before the address part.
// Returns false once a read has failed or damage was found.
bool ListLetter(TDumpWalker& w) {
    if (!RecordFormat(w, "letter format")) return false;
    uint16_t status = w.Word("status");
    if (w.Ok()) w.Note(std::string("  = ") + StatusName(status));
    w.Date("date");
    if (!RecordFormat(w, "address format")) return false;
    w.Pointer("entries");
    uint16_t service = w.Word("service id");
    if (w.Ok() && service == kNoId) w.Note("  = no service");
    w.LongString("subject");
    TBinIn& in = w.In();
    if (!w.Ok()) return false;
    // The text is measured by hand, so that its length is listed and not its content. These tests
    // must come before the direct access to the bytes.
    if (in.Remaining() < 2) {
        w.Damage("the file ends inside the text's length");
        return false;
    }
    const uint8_t* p = in.Data() + in.Tell();
    // The length is stored low byte first: the bytes 05 00 mean 5 characters, so 7 bytes must
    // remain, counting the length itself. The null and empty marks are not lengths and are left
    // out of that test.
    uint16_t n = static_cast<uint16_t>(p[0] | (p[1] << 8));
    if (n != kLongStringNull && n != kLongStringEmpty && in.Remaining() < 2u + n) {
        w.Damage("the file ends inside the text (" + std::to_string(n) + " characters wanted)");
        return false;
    }
    w.Note(n == kLongStringNull    ? std::string("text (absent)")
           : n == kLongStringEmpty ? std::string("text: 0 characters")
                                   : "text: " + std::to_string(n) + " characters");
    // Only now does the reader move past the text; everything above looked at the bytes in place.
    in.ReadLongString();
    return w.Ok();
}

// The `linked` word decides the layout: nonzero is followed by a person id only, zero by an
// address and a name. Taking the wrong branch would misread every field after it.
bool ListSAddr(TDumpWalker& w) {
    if (!RecordFormat(w, "entry format")) return false;
    uint16_t linked = w.Word("linked");
    if (!w.Ok()) return false;
    if (linked) {
        w.Word("person id");
    } else {
        w.LongString("address");
        w.LongString("name");
    }
    return w.Ok();
}

void ListDesktopLetters(TDumpWalker& w) {
    w.FormatByte("file format");
    w.Frame("desktop letters", TCollTLetter::kStreamableName);
}

// The walker finds these two functions by the class name stored in the stream, so the names must
// be the ones the classes are written under.
const TDumpClassRegistration kLetter(TLetter::kStreamableName, ListLetter);
const TDumpClassRegistration kSAddr(TSAddr::kStreamableName, ListSAddr);
const TDumpFormatRegistration kDesktopLettersFormat(
    {"desktop letter file",
     [](std::string_view name, const std::vector<uint8_t>&) { return name == "letters.dat"; },
     ListDesktopLetters});

}  // namespace
}  // namespace tarnel::tool
