// Any bytes read as "addrbook.dat" give entries or a failed stream: no crash, no read past the
// end, never more than 256 entries. A readable book is written and read back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/messagebox.h"
#include "postoffice/addressbookfile.h"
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
