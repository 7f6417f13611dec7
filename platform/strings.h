// The string table: every user-visible text of the program, by id.
//
// The one source is resources/strings.inc (lines of `{id, "text"},`), compiled into the core so
// that the command-line tool and the program share it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnel {

// The text of string `id`, or an empty view when the table has none.
std::string_view LoadString(int id);

// Whether a text equals the text of string `id` exactly (case-sensitive), as command-line options
// and script keywords are compared.
bool MatchesString(std::string_view text, int id);

// One argument of FormatString: a text or a number.
struct FormatArg {
    FormatArg(std::string_view s) : text(s), isText(true) {}
    FormatArg(const char* s) : text(s ? s : ""), isText(true) {}
    FormatArg(const std::string& s) : text(s), isText(true) {}
    FormatArg(long n) : number(n) {}
    FormatArg(int n) : number(n) {}
    FormatArg(unsigned n) : number(static_cast<long>(n)) {}
    std::string_view text;
    long number = 0;
    bool isText = false;
};

// printf-style formatting of a table text ("%s", "%d", "%ld", "%u", "%x", "%c", widths and "%%").
// The arguments fill the directives in order; a directive past the last argument is copied as it
// stands, nothing is ever read past the arguments given, and an argument is converted as its
// directive asks (a text for "%d" gives its own characters, a number for "%s" its decimal form).
// The arguments' own text is never scanned for directives.
std::string FormatString(std::string_view format, std::initializer_list<FormatArg> args);
inline std::string FormatString(std::string_view format, std::string_view arg) {
    return FormatString(format, {FormatArg(arg)});
}
inline std::string FormatString(std::string_view format, long arg) {
    return FormatString(format, {FormatArg(arg)});
}

}  // namespace tarnel
