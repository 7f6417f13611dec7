#include "platform/strings.h"

#include <algorithm>
#include <array>
#include <cstdio>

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

// Finds the first conversion in `format`; returns its start and length, or npos.
std::pair<size_t, size_t> FindDirective(std::string_view format) {
    for (size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (format[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() &&
               std::string_view("-+ #0123456789.lh").find(format[j]) != std::string_view::npos)
            ++j;
        if (j < format.size()) return {i, j - i + 1};
        break;
    }
    return {std::string_view::npos, 0};
}

std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
        out += s[i];
    }
    return out;
}

}  // namespace

std::string_view LoadString(int id) {
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                               [](const Entry& e, int v) { return e.id < v; });
    if (it == std::end(kTable) || it->id != id) return {};
    return it->text;
}

bool MatchesString(std::string_view text, int id) {
    auto s = LoadString(id);
    return !s.empty() && s == text;
}

std::string FormatString(std::string_view format, std::string_view arg) {
    auto [pos, len] = FindDirective(format);
    if (pos == std::string_view::npos) return Unescape(format);
    return Unescape(format.substr(0, pos)) + std::string(arg) + Unescape(format.substr(pos + len));
}

std::string FormatString(std::string_view format, long arg) {
    auto [pos, len] = FindDirective(format);
    if (pos == std::string_view::npos) return Unescape(format);
    char conv = format[pos + len - 1];
    std::string value;
    if (conv == 'c') {
        value.assign(1, static_cast<char>(arg));
    } else if (conv == 'u') {
        value = std::to_string(static_cast<unsigned long>(arg));
    } else if (conv == 'x' || conv == 'X') {
        char buf[32];
        std::snprintf(buf, sizeof buf, conv == 'x' ? "%lx" : "%lX", arg);
        value = buf;
    } else {
        value = std::to_string(arg);
    }
    return Unescape(format.substr(0, pos)) + value + Unescape(format.substr(pos + len));
}

}  // namespace tarnel
