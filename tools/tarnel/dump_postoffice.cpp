// `tarnel dump` for "postoffc.dat" and "addrbook.dat": the service and person records, and a
// summary of which id each member has. Passwords are never shown, only how they are stored.
#include <string>

#include "platform/messagebox.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "tools/tarnel/dumpwalker.h"

namespace tarnel::tool {
namespace {

// Gives the text of the first entry with this value. A value outside the table is described as
// such and is not treated as damage, so the listing goes on.
std::string TableText(std::span<const TServTableEntry> table, int value) {
    for (const auto& e : table)
        if (e.value == value) return e.text;
    return "not a table value";
}

void TableWord(TDumpWalker& w, const char* label, std::span<const TServTableEntry> table) {
    int v = w.SignedWord(label);
    if (w.Ok()) w.Note(std::string("  = ") + TableText(table, v));
}

// Walks one service record. The version byte decides the wording for the password and whether a
// connect word ends the record, so it is checked before anything else is read.
bool ListInfoServ(TDumpWalker& w) {
    uint8_t version = w.Byte("record version");
    if (!w.Ok()) return false;
    const char* form = version == TInfoServ::kVersionPlain ? "1.0: plain password, no connect word"
                       : version == TInfoServ::kVersionNegated ? "1.1: negated password"
                       : version == TInfoServ::kVersionSealed  ? "1.2: sealed password"
                                                               : nullptr;
    // With an unknown version the layout of the rest is unknown too, so the record ends here.
    if (!form) {
        w.Damage(
            "record version is none of 0x10, 0x11, 0x12; the program reports \"Corrupt Post "
            "Office File (postoffc.dat)\"");
        return false;
    }
    w.Note(std::string("  = version ") + form);
    w.ShortString("script file");
    w.ShortString("name");
    w.ShortString("mail address");
    w.ShortString("username");
    TBinIn& in = w.In();
    if (!w.Ok()) return false;
    // The password is a length byte followed by that many characters. The first test makes sure
    // the length byte exists before the second one uses it: a length of 8 needs 9 remaining bytes.
    if (in.Remaining() < 1 || in.Remaining() < 1u + in.Data()[in.Tell()]) {
        w.Damage("the file ends inside the password");
        return false;
    }
    // Taken before the read below moves the position. Only the length byte is looked at, so the
    // note can tell "(none)" from a stored password without touching its characters.
    bool empty = in.Data()[in.Tell()] == 0;
    w.Note(std::string("password ") +
           (empty ? "(none)"
            : version == TInfoServ::kVersionSealed
                ? "(protected)"
                : "(stored in an older form; protected at the next save)"));
    // Read directly from the stream and the result dropped, because the walker's ShortString is
    // the call that lists the strings it reads.
    in.ReadShortString();
    w.ShortString("your name");
    w.ShortString("phone");
    // Read unsigned, unlike the words around it: a rate of 57600 would come out as -7936 from a
    // signed read and match no table value.
    uint16_t baud = w.Word("baud");
    if (w.Ok()) w.Note("  = " + TableText(BaudTable(), baud));
    TableWord(w, "parity", ParityTable());
    w.SignedWord("data bits");
    TableWord(w, "stop bits", StopBitsTable());
    TableWord(w, "port", PortTable());
    int flow = w.SignedWord("flow");
    // The value 3 is the combination of both methods and is worded here, before the table is
    // asked.
    if (w.Ok())
        w.Note(flow == 3 ? "  = XON/XOFF and RTS/CTS" : "  = " + TableText(FlowTable(), flow));
    // The plain form has no connect word. Reading one would take two bytes from whatever follows
    // the record and shift the rest of the walk.
    if (version != TInfoServ::kVersionPlain) TableWord(w, "connect", ConnectTable());
    return w.Ok();
}

// Walks one person record. The format byte must match before the three strings are read, and a
// byte that could not be read does not get the corrupt file message.
bool ListPerson(TDumpWalker& w) {
    if (w.FormatByte("record version") != kFormatByte && w.Ok()) {
        w.Damage("the program reports \"Corrupt Addressbook File (addrbook.dat)\"");
        return false;
    }
    w.ShortString("name");
    w.ShortString("address");
    std::string service = w.ShortString("service");
    // The service is stored as a name, not an id, and one reserved name stands for having none.
    if (w.Ok() && service == TPerson::kNoServiceName) w.Note("  = no service");
    return w.Ok();
}

// After a complete walk: which id each member has, read with the program's own reader.
template <class Coll>
void ListIds(TDumpWalker& w, const char* what) {
    // Skipped after a failed walk, whose damage is already reported.
    if (!w.Ok()) return;
    TSilentMessageBox quiet;
    // A second pass over the same bytes from the start, with a separate reader, so the walker's
    // position is left alone. The silent box keeps this reader's messages out of the listing.
    TPStreamIn is(w.In().Data(), w.In().Size(), &quiet);
    // Empty references are enough here, since only names and ids are listed.
    TMailRefs none;
    is.SetContext(&none);
    Coll coll;
    // The format byte stands before the collection object and has to be consumed first, or
    // ReadObject would start one byte too early.
    is.ReadFormatByte();
    if (!is.ReadObject(coll)) return;
    for (size_t i = 0; i < coll.Count(); ++i)
        w.Note(std::string(what) + " \"" + coll.At(i)->Name() + "\" has id " +
               std::to_string(coll.IdOf(coll.At(i))));
}

// The classes are registered first because ListIds, at the end, reads the real objects back from
// the stream. The Frame walk in between does the visible listing.
void ListPostOffice(TDumpWalker& w) {
    RegisterPostOfficeStreamables();
    w.FormatByte("file format");
    w.Frame("post office", "TIdxCollTInfoServ");
    ListIds<TIdxCollTInfoServ>(w, "service");
}

void ListAddressBook(TDumpWalker& w) {
    RegisterPostOfficeStreamables();
    w.FormatByte("file format");
    w.Frame("address book", "TIdxCollTPerson");
    ListIds<TIdxCollTPerson>(w, "person");
}

const TDumpClassRegistration kInfoServ(TInfoServ::kStreamableName, ListInfoServ);
const TDumpClassRegistration kPerson(TPerson::kStreamableName, ListPerson);
// The file is recognised by its name alone. The bytes are not consulted, so a damaged post office
// file is still walked as one and its damage is reported in place.
const TDumpFormatRegistration kPostOfficeFormat(
    {"post office file",
     [](std::string_view name, const std::vector<uint8_t>&) { return name == kPostOfficeFile; },
     ListPostOffice});
const TDumpFormatRegistration kAddressBookFormat(
    {"address book file",
     [](std::string_view name, const std::vector<uint8_t>&) { return name == kAddressBookFile; },
     ListAddressBook});

}  // namespace
}  // namespace tarnel::tool
