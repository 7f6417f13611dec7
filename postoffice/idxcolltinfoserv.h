// The post office: the indexed collection of every mail service ("TIdxCollTInfoServ").
//
// Services keep their id (see TIdxColl) for as long as they are in the post office; letters and
// bundles refer to services by it. Names are unique by the editor's name check; lookups by name
// are exact and case-sensitive.
#pragma once

#include <optional>
#include <string_view>

#include "postoffice/idxcoll.h"
#include "postoffice/infoserv.h"

namespace tarnel {

class TIdxCollTInfoServ final : public TIdxColl<TInfoServ> {
  public:
    // The first service, in collection order, whose GetName is `name` byte for byte; null for an
    // absent name or when none matches.
    TInfoServ* FindByName(std::optional<std::string_view> name) const;

    // The editor's name check: true unless a service other than `edited` is named `name`.
    bool NameIsFree(std::string_view name, const TInfoServ* edited) const;

    // Whether any service lost its sealed password at the last load.
    bool AnyPasswordLost() const;
};

}  // namespace tarnel
