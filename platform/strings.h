// The string table: every user-visible text of the program, by id.
//
// The one source is resources/strings.inc (lines of `{id, "text"},`), compiled into the core so
// that the command-line tool and the program share it.
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

// The text of string `id`, or an empty view when the table has none.
std::string_view LoadString(int id);

// Whether a text equals the text of string `id` exactly (case-sensitive), as command-line options
// and script keywords are compared.
bool MatchesString(std::string_view text, int id);

// printf-style formatting of a table text with one argument ("%s", "%d", "%ld", "%u", "%c", "%%").
// Unknown directives are copied as they stand; nothing is ever read past the one argument.
std::string FormatString(std::string_view format, std::string_view arg);
std::string FormatString(std::string_view format, long arg);

}  // namespace tarnel
