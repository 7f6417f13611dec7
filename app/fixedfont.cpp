/*
 * Turns the font setting into a face and a size, keeping defaults for what is absent.
 */
#include "app/fixedfont.h"

#include "platform/settings.h"

namespace tarnel {

TFixedFont TFixedFont::Parse(std::string_view setting) {
    TFixedFont f;
    if (setting.empty()) return f;
    f.system = false;
    size_t comma = setting.find(',');
    f.face = std::string(setting.substr(0, comma));
    if (comma == std::string_view::npos) return f;
    std::string_view rest = setting.substr(comma + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    int size = 0;
    size_t digits = 0;
    // The bound on `size` prevents overflow: "123456" stops at 12345, because that is no longer
    // below 10000. Leading zeros do not count towards it.
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && size < 10000)
        size = size * 10 + (rest[digits++] - '0');
    if (digits > 0) f.size = size;
    return f;
}

TFixedFont TFixedFont::Read(const TSettings& settings) {
    return Parse(settings.GetString(Setting::FixedFont));
}

}  // namespace tarnel
