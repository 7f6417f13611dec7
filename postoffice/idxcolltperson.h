// The address book: the indexed collection of every correspondent ("TIdxCollTPerson").
//
// Entries keep their id (see TIdxColl) while they are in the book; letters refer to them by it.
// Names are unique by the name check, compared exactly (case-sensitive).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "postoffice/idxcoll.h"
#include "postoffice/person.h"

namespace tarnel {

class TInfoServ;

class TIdxCollTPerson final : public TIdxColl<TPerson> {
  public:
    // The first entry, in collection order, of `service` (of any service when null) whose name or
    // whose address equals `text` exactly. Null for an absent text or when none matches.
    TPerson* FindByNameOrAddress(std::optional<std::string_view> text,
                                 const TInfoServ* service = nullptr) const;
    // The first entry whose GetName is `name` exactly.
    TPerson* FindByName(std::string_view name) const;

    // Whether some entry is reached through `service` (the "service in use" rule).
    bool UsesService(const TInfoServ* service) const;

    // The name check of the entry editor: true when no entry other than `edited` has `name` (the
    // edited entry's own GetName is the name being checked).
    bool NameIsFree(std::string_view name, const TPerson* edited) const;

    // After `service` changed (renamed): rebuilds the display text of every entry of that service.
    // Returns the (old, new) display texts that differ, so a list can replace exactly those lines.
    std::vector<std::pair<std::string, std::string>> RefreshService(const TInfoServ* service);

    // Drops every reference to `service` (entries keep their name and address and get none).
    void ForgetService(const TInfoServ* service);
};

}  // namespace tarnel
