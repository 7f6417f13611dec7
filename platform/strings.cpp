/*
 * Texts are looked up by id in a constant table, and FormatString fills printf-style patterns from
 * a list of tagged arguments. The lookup is a binary search, so it depends on the id order that is
 * checked at compile time. The formatter looks at each argument's tag before it calls snprintf, so
 * a text argument under a numeric conversion is added as it is instead of being read as a number.
 */
#include "platform/strings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace tarnel {
namespace {

struct Entry {
    int id;
    std::string_view text;
};

constexpr Entry kTable[] = {
#include "resources/strings.inc"
};

constexpr bool IsSorted() {
    for (size_t i = 1; i < std::size(kTable); ++i)
        if (kTable[i - 1].id >= kTable[i].id) return false;
    return true;
}
static_assert(IsSorted(), "resources/strings.inc must be sorted by id without duplicates");

}  // namespace

std::string_view LoadString(int id) {
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                               [](const Entry& e, int v) { return e.id < v; });
    // An unknown id gives an empty view, which MatchesString never counts as a match, even for
    // empty text.
    if (it == std::end(kTable) || it->id != id) return {};
    return it->text;
}

bool MatchesString(std::string_view text, int id) {
    auto s = LoadString(id);
    return !s.empty() && s == text;
}

std::string FormatString(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() &&
               std::string_view("-+ #0123456789.lh").find(format[j]) != std::string_view::npos)
            ++j;
        // With no argument left, or a pattern that breaks off, the specification is copied as
        // written: %d stays %d.
        if (j >= format.size() || next == args.end()) {
            out.append(format.substr(i, j - i + (j < format.size() ? 1 : 0)));
            i = j;
            continue;
        }
        std::string spec(format.substr(i, j - i));  // flags, width, precision; no length letters
        spec.erase(std::remove_if(spec.begin(), spec.end(),
                                  [](char ch) { return ch == 'l' || ch == 'h'; }),
                   spec.end());
        char conv = format[j];
        const FormatArg& a = *next++;
        char buf[128];
        if (conv == 's') {
            std::string text = a.isText ? std::string(a.text) : std::to_string(a.number);
            // A bare %s skips the 128-byte buffer, so long text is not cut.
            if (spec == "%") {
                out += text;
            } else {
                std::snprintf(buf, sizeof buf, (spec + "s").c_str(), text.c_str());
                out += buf;
            }
        } else if (a.isText) {
            out.append(a.text);
        } else if (conv == 'c') {
            out += static_cast<char>(a.number);
        } else if (conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X') {
            // One l is put back after the length letters were dropped, so %5hd and %5ld both
            // become %5ld.
            std::snprintf(buf, sizeof buf, (spec + "l" + conv).c_str(), a.number);
            out += buf;
        } else {
            // An unsupported conversion such as %f is copied unchanged, and its argument goes back
            // for the next specification.
            out.append(format.substr(i, j - i + 1));
            --next;
        }
        i = j;
    }
    return out;
}

}  // namespace tarnel
