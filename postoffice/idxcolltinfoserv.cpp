/*
 * Linear searches over the mail services in collection order; names must match exactly, and the
 * first match wins.
 */
#include "postoffice/idxcolltinfoserv.h"

namespace tarnel {

TInfoServ* TIdxCollTInfoServ::FindByName(std::optional<std::string_view> name) const {
    if (!name) return nullptr;
    for (const auto& s : *this)
        if (s->GetName() == *name) return s.get();
    return nullptr;
}

bool TIdxCollTInfoServ::NameIsFree(std::string_view name, const TInfoServ* edited) const {
    // `edited` is passed over so a service can keep its own name; with null, every service is
    // compared.
    for (const auto& s : *this)
        if (s.get() != edited && s->GetName() == name) return false;
    return true;
}

bool TIdxCollTInfoServ::AnyPasswordLost() const {
    for (const auto& s : *this)
        if (s->PasswordLost()) return true;
    return false;
}

}  // namespace tarnel
