/*
 * Answers questions about address-book entries and keeps them in step with their mail services,
 * each time by a linear walk in collection order. Entries point at their service, so services are
 * compared by identity, not by name. The lookups return plain pointers to entries the collection
 * holds.
 */
#include "postoffice/idxcolltperson.h"

namespace tarnel {

TPerson* TIdxCollTPerson::FindByNameOrAddress(std::optional<std::string_view> text,
                                              const TInfoServ* service) const {
    if (!text) return nullptr;
    for (const auto& p : *this) {
        if (service && p->Service() != service) continue;
        if (p->Name() == *text || p->Address() == *text) return p.get();
    }
    return nullptr;
}

TPerson* TIdxCollTPerson::FindByName(std::string_view name) const {
    for (const auto& p : *this)
        if (p->GetName() == name) return p.get();
    return nullptr;
}

bool TIdxCollTPerson::UsesService(const TInfoServ* service) const {
    // Entries without a service hold null, so a null argument would match them and report a
    // service in use.
    if (!service) return false;
    for (const auto& p : *this)
        if (p->Service() == service) return true;
    return false;
}

bool TIdxCollTPerson::NameIsFree(std::string_view name, const TPerson* edited) const {
    for (const auto& p : *this)
        if (p.get() != edited && p->GetName() == name) return false;
    return true;
}

std::vector<std::pair<std::string, std::string>> TIdxCollTPerson::RefreshService(
    const TInfoServ* service) {
    std::vector<std::pair<std::string, std::string>> changed;
    if (!service) return changed;
    for (const auto& p : *this) {
        if (p->Service() != service) continue;
        // Copy the old text before RebuildDisplay replaces it; the caller needs it to find the
        // line to change.
        std::string old = p->DisplayText();
        p->RebuildDisplay();
        if (old != p->DisplayText()) changed.emplace_back(std::move(old), p->DisplayText());
    }
    return changed;
}

void TIdxCollTPerson::ForgetService(const TInfoServ* service) {
    for (const auto& p : *this)
        if (p->Service() == service) p->SetService(nullptr);
}

}  // namespace tarnel
