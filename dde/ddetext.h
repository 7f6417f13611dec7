// The text formats of poked data: the new letter key and the address value.
//
// Letter key: "month/day/year hour:minute:second", a tab, then the status word "New", "Received"
// or "Sent" (exact case). Each number may have blanks and a sign before it, as a scanf "%d" would
// take it; the blank between date and time and the tab before the status may be any run of blanks.
// The date is valid when the month is 1..12, the day 1..31, the year 1980..2099, the hour 0..23
// and minutes and seconds 0..59; all six numbers 0 is a letter without a date (date 0). The date
// is read as local time.
//
// Address value: up to three fields separated by tabs (a run of tabs is one separator, tabs before
// the first field are skipped). Each field loses its first character; a field then empty is
// missing. The fields are the name or address, the name, and the mail service's name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/letter.h"

namespace tarnel {

struct TLetterKey {
    uint32_t date = 0;  // seconds since 1970, 0 for no date
    LetterStatus status = LetterStatus::New;
};

// The key, or nullopt for a bad date, a missing status or another status word.
std::optional<TLetterKey> ParseLetterKey(std::string_view text);

using TAddressValue = std::array<std::optional<std::string>, 3>;
TAddressValue ParseAddressValue(std::string_view text);

// The poked text: everything before the first NUL.
std::string_view PokedText(std::string_view data);

}  // namespace tarnel
