/*
 * Walks the whole book and keeps the smallest matching name so far.
 */
#include "postoffice/namecompletion.h"

#include "postoffice/idxcolltperson.h"

namespace tarnel {

const TPerson* CompleteName(const TIdxCollTPerson& book, std::string_view typed,
                            const TInfoServ* service) {
    if (typed.empty()) return nullptr;
    const TPerson* best = nullptr;
    for (const auto& p : book) {
        if (service && p->Service() != service) continue;
        if (!p->Name().starts_with(typed)) continue;
        // The comparison is strict, so of equal names the one earlier in the book stays.
        if (!best || p->Name() < best->Name()) best = p.get();
    }
    return best;
}

}  // namespace tarnel
