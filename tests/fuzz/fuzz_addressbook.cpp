// Any bytes read as "addrbook.dat" give entries or a failed stream: no crash, no read past the
// end, never more than 256 entries. A readable book is written and read back to the same entries.
// The same bytes as an address-book text to import add entries of known services with names the
// book did not have, and stop at the twentieth format error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "platform/messagebox.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/addressbooktext.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/streamables.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = (RegisterPostOfficeStreamables(), true);
    (void)registered;
    static TIdxCollTInfoServ* postOffice = [] {
        auto* po = new TIdxCollTInfoServ;
        po->Add(std::make_unique<TInfoServ>("CompuServe"));
        po->Add(std::make_unique<TInfoServ>("Fido"));
        return po;
    }();
    {
        std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
        TIdxCollTPerson imported;
        TAddressImport r =
            ImportAddressBookText(text, *postOffice, imported, [&](std::unique_ptr<TPerson> p) {
                if (!p->Service() || imported.FindByName(p->Name())) std::abort();
                return imported.Add(p) == AddResult::Added;
            });
        if (r.added != imported.Count() || r.log.size() > r.existing + r.skipped + 1) std::abort();
    }
    TSilentMessageBox box;
    TPStreamIn in(data, size, &box);
    TIdxCollTPerson book;
    bool ok = ReadAddressBook(book, in, postOffice);
    if (book.Count() > kIdxCollIds) std::abort();
    if (!ok) return 0;
    TPStreamOut out(&box);
    out.WriteFormatByte();
    out.WriteObject(book);
    TPStreamIn again(out.TakeBytes(), &box);
    TIdxCollTPerson back;
    if (!ReadAddressBook(back, again, postOffice) || back.Count() != book.Count()) std::abort();
    for (size_t i = 0; i < book.Count(); ++i)
        if (back.At(i)->DisplayText() != book.At(i)->DisplayText() ||
            back.IdOf(back.At(i)) != book.IdOf(book.At(i)))
            std::abort();
    return 0;
}
