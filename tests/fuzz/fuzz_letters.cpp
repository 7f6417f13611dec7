// Any bytes read as letters give letters or a failed stream: no crash, no read past the end, no
// allocation beyond what the input could justify. The first byte picks the form: "letters.dat"
// (the stream form inside a "TCollTLetter"), folder-form records or backup-form records, read
// against a small post office and address book. Every letter read is then listed, replied to and
// written in all three forms.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "platform/messagebox.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/streamables.h"
#include "store/colltletter.h"
#include "store/letterstreamables.h"

using namespace tarnel;

namespace {

void Exercise(const TLetter& l, const TMailRefs& refs) {
    (void)l.ListLine();
    (void)l.WindowTitle();
    (void)l.SenderText();
    (void)l.RecipientText();
    std::ostringstream text;
    l.WriteHeaderText(text);
    (void)l.MakeReply(refs.addressBook);
    TBinOut folder, backup;
    l.WriteFolder(folder, refs);
    l.WriteBackup(backup);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = (RegisterPostOfficeStreamables(), RegisterLetterStreamables(), true);
    (void)registered;
    static TIdxCollTInfoServ* postOffice = [] {
        auto* po = new TIdxCollTInfoServ;
        po->Add(std::make_unique<TInfoServ>("CompuServe"));
        po->Add(std::make_unique<TInfoServ>("Fido"));
        return po;
    }();
    static TIdxCollTPerson* book = [] {
        auto* b = new TIdxCollTPerson;
        b->Add(std::make_unique<TPerson>("Bob", "bob@cis", postOffice->At(0)));
        b->Add(std::make_unique<TPerson>("Ann", "ann@fido", postOffice->At(1)));
        return b;
    }();
    if (size == 0) return 0;
    TMailRefs refs(postOffice, book);
    TSilentMessageBox box;
    switch (data[0] % 3) {
        case 0: {
            TPStreamIn in(data + 1, size - 1, &box);
            in.SetContext(&refs);
            TCollTLetter letters;
            uint8_t format = in.ReadFormatByte();
            if (in.Good() && (format >> 4) != 0) in.ReadObject(letters);
            for (const auto& l : letters)
                Exercise(*l, refs);
            TPStreamOut out(&box);
            out.SetContext(&refs);
            out.WriteObject(letters);
            break;
        }
        case 1:
        case 2: {
            TBinIn in(data + 1, size - 1);
            while (in.Good() && !in.AtEnd()) {
                TLetter l;
                if (data[0] % 3 == 1)
                    l.ReadFolder(in, refs, &box);
                else
                    l.ReadBackup(in, refs, &box);
                if (in.Good()) Exercise(l, refs);
            }
            break;
        }
    }
    return 0;
}
