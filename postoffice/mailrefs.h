// What stored mail records refer to: the post office, the address book and the password key.
//
// Letters store their service and their correspondents as ids into the post office and the
// address book, address-book entries name their service, and a service's password is sealed under
// the user's key. A reader or writer of those records gets this context (through the object
// stream, or as an argument for the plain record files). Any pointer may be null: a reference
// then resolves to nothing (a letter without service, a literal address), a sealed password stays
// sealed, and a password cannot be written.
#pragma once

#include "stream/pstream.h"

namespace tarnel {

class TIdxCollTInfoServ;
class TIdxCollTPerson;
class TPasswordVault;

class TMailRefs final : public TStreamContext {
  public:
    TMailRefs() = default;
    TMailRefs(const TIdxCollTInfoServ* postOffice, const TIdxCollTPerson* addressBook,
              TPasswordVault* vault = nullptr)
        : postOffice(postOffice), addressBook(addressBook), vault(vault) {}

    const TIdxCollTInfoServ* postOffice = nullptr;
    const TIdxCollTPerson* addressBook = nullptr;
    TPasswordVault* vault = nullptr;

    // The context a stream carries, or an empty one.
    static const TMailRefs& Of(const TStreamContext* context) {
        static const TMailRefs none;
        auto* refs = dynamic_cast<const TMailRefs*>(context);
        return refs ? *refs : none;
    }
};

}  // namespace tarnel
