// Name completion for the recipient fields of the letter windows: of the address-book entries
// whose name begins with what was typed (case-sensitive), the one whose name sorts first (byte
// order), optionally only among the entries of one service.
#pragma once

#include <string_view>

namespace tarnel {

class TIdxCollTPerson;
class TInfoServ;
class TPerson;

// Null when `typed` is empty or no name begins with it. `service` null: every entry.
const TPerson* CompleteName(const TIdxCollTPerson& book, std::string_view typed,
                            const TInfoServ* service = nullptr);

}  // namespace tarnel
