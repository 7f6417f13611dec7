/*
 * Builds a call's Kermit tuning by laying a service's own profile section over the common one, and
 * splits it again when saving. ForService with an empty name gives the common layer alone, which
 * SaveForService takes as the baseline for what to write and what to drop. Nothing is cached: each
 * call goes to the profile, and SectionOf supplies the one section name that reading, saving,
 * renaming and removing must share.
 */
#include "exchange/kermitsettings.h"

#include "platform/profile.h"

namespace tarnel {
namespace {
constexpr const char* kPrefixKey = "ControlPrefix";
constexpr const char* kPrefixAll = "all";
constexpr const char* kPrefixMinimal = "minimal";
constexpr size_t kPrefixSize = 16;
}  // namespace

TKermitSettings TKermitSettings::ForService(const TProfile* profile, std::string_view serviceName) {
    TKermitSettings s;
    if (!profile) return s;
    const std::string own = SectionOf(serviceName);
    auto read = [&](std::string_view key, int def, int low, int high) {
        // The range test comes after the layers are merged, so a bad own value falls to the
        // built-in default and not to the common one: Window=5 in the common section and 40 in the
        // service's own gives 1.
        int v = profile->GetInt(kSection, key, def);
        if (!serviceName.empty() && profile->HasKey(own, key)) v = profile->GetInt(own, key, def);
        return v >= low && v <= high ? v : def;
    };
    s.packetLength = read("PacketLength", 0, 0, 9024);
    // The range 0..9024 lets 1 to 9 through, so they are turned into 0 here.
    if (s.packetLength > 0 && s.packetLength < 10) s.packetLength = 0;
    s.window = read("Window", 1, 1, 31);
    s.streaming = read("Streaming", 0, 0, 1) == 1;
    std::string prefix = profile->GetString(kSection, kPrefixKey, kPrefixAll, kPrefixSize);
    if (!serviceName.empty() && profile->HasKey(own, kPrefixKey))
        prefix = profile->GetString(own, kPrefixKey, kPrefixAll, kPrefixSize);
    // Any text other than "minimal" counts as "all".
    s.minimalPrefix = ProfileNamesMatch(prefix, kPrefixMinimal);
    return s;
}

bool TKermitSettings::SaveForService(TProfile& profile, std::string_view serviceName) const {
    const TKermitSettings common = ForService(&profile, {});
    const std::string own = SectionOf(serviceName);
    // A stored 7 would be read back as 0, hence the raise to 10.
    const int length = packetLength > 0 && packetLength < 10 ? 10 : packetLength;
    auto save = [&](std::string_view key, int value, int commonValue) {
        if (value == commonValue) return profile.WriteString(own, key, std::nullopt);
        return profile.WriteInt(own, key, value);
    };
    bool ok = save("PacketLength", length, common.packetLength);
    // The save stands before `&& ok` so that a failed key does not keep the later ones from being
    // written.
    ok = save("Window", window, common.window) && ok;
    ok = save("Streaming", streaming ? 1 : 0, common.streaming ? 1 : 0) && ok;
    ok = profile.WriteString(
             own, kPrefixKey,
             minimalPrefix == common.minimalPrefix
                 ? std::nullopt
                 : std::optional<std::string_view>(minimalPrefix ? kPrefixMinimal : kPrefixAll)) &&
         ok;
    return ok;
}

std::string TKermitSettings::SectionOf(std::string_view serviceName) {
    return std::string(kSection) + " " + std::string(serviceName);
}

bool TKermitSettings::RenameService(TProfile& profile, std::string_view from, std::string_view to) {
    if (from == to || from.empty() || to.empty()) return true;
    return profile.RenameSection(SectionOf(from), SectionOf(to));
}

bool TKermitSettings::ForgetService(TProfile& profile, std::string_view serviceName) {
    if (serviceName.empty()) return true;
    return profile.RemoveSection(SectionOf(serviceName));
}

}  // namespace tarnel
