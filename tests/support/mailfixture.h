// A small mail world for store tests: a post office with two services, an address book with two
// people, a letter maker and a list view that keeps its lines in a vector.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/person.h"
#include "store/letter.h"
#include "support/vectorview.h"

namespace tarnel::test {

struct TMailWorld {
    TMailWorld() {
        postOffice.Add(std::make_unique<TInfoServ>("Alpha"));
        postOffice.Add(std::make_unique<TInfoServ>("Beta"));
        alpha = postOffice.At(0);
        beta = postOffice.At(1);
        book.Add(std::make_unique<TPerson>("Bob", "bob@alpha", alpha));
        book.Add(std::make_unique<TPerson>("Carol", "carol@beta", beta));
        bob = book.At(0);
        carol = book.At(1);
        refs = TMailRefs(&postOffice, &book);
    }

    // A letter to `to` (linked when a person of that name is in the book) via `service`.
    std::unique_ptr<TLetter> Letter(uint32_t date, const std::string& to,
                                    const std::string& subject, const TInfoServ* service,
                                    LetterStatus status = LetterStatus::New) {
        auto l = std::make_unique<TLetter>();
        l->SetEntry(TAddress::kRecipient, to, to, service, &book);
        l->SetSubject(subject);
        l->SetText("Text of " + subject + "\r\n");
        l->SetDate(date);
        l->SetStatus(status);
        return l;
    }

    TIdxCollTInfoServ postOffice;
    TIdxCollTPerson book;
    TMailRefs refs;
    TInfoServ* alpha = nullptr;
    TInfoServ* beta = nullptr;
    TPerson* bob = nullptr;
    TPerson* carol = nullptr;
};

}  // namespace tarnel::test
