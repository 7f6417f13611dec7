/*
 * A constant table maps each Setting to its section, key name, type and defaults, and the
 * accessors fetch that row and pass its fields to the profile. The enum value is the index of the
 * row, so the table must stay in enum order, which is checked at compile time. GetText alone looks
 * at the type; the other readers and the writers rely on the caller to pick the right kind of
 * setting.
 */
#include "platform/settings.h"

namespace tarnel {
namespace {

using T = SettingType;

// A new setting needs its enumerator, its row at the same position and a higher kSettingCount
// together; a row left out leaves a zeroed last row, which InOrder rejects.
constexpr std::array<TSettingKey, kSettingCount> kKeys = {{
    {Setting::FixedFont, kMainSection, "FixedFont", T::String, 127, 0, ""},
    {Setting::WordWrap, kMainSection, "WordWrap", T::Integer, 0, 75, ""},
    {Setting::ModemInitString, kMainSection, "ModemInitString", T::String, 128, 0,
     kDefaultModemInitString},
    {Setting::RedialCount, kMainSection, "RedialCount", T::Integer, 0, 0, ""},
    {Setting::DefService, kMainSection, "DefService", T::String, 80, 0, ""},
    {Setting::DefFolder, kMainSection, "DefFolder", T::String, 80, 0, ""},
    {Setting::DiscardLetters, kMainSection, "DiscardLetters", T::YesNo, 0, 0, ""},
    {Setting::AlwaysFetch, kMainSection, "AlwaysFetch", T::YesNo, 0, 1, ""},
    {Setting::ConfirmLetterDelete, kMainSection, "ConfirmLetterDelete", T::Integer, 0, 1, ""},
    {Setting::PollFetchDefault, kPollingSection, "FetchDefault", T::Integer, 0, 0, ""},
    {Setting::PollFetchAll, kPollingSection, "FetchAll", T::Integer, 0, 0, ""},
    {Setting::PollAnnounce, kPollingSection, "Announce", T::YesNo, 0, 0, ""},
}};

constexpr bool InOrder() {
    for (size_t i = 0; i < kKeys.size(); ++i)
        if (static_cast<size_t>(kKeys[i].setting) != i) return false;
    return true;
}
static_assert(InOrder(), "the key table follows the order of enum Setting");

}  // namespace

const std::array<TSettingKey, kSettingCount>& SettingKeys() {
    return kKeys;
}

const TSettingKey& KeyOf(Setting s) {
    return kKeys[static_cast<size_t>(s)];
}

const TSettingKey* FindSettingKey(std::string_view key) {
    for (const auto& k : kKeys)
        if (ProfileNamesMatch(k.key, key)) return &k;
    return nullptr;
}

int TSettings::GetInt(Setting s) const {
    const TSettingKey& k = KeyOf(s);
    return profile_.GetInt(k.section, k.key, k.intDefault);
}

std::string TSettings::GetString(Setting s, size_t size) const {
    const TSettingKey& k = KeyOf(s);
    // Size 0 selects the key's own buffer size, so ModemInitString gives at most 127 bytes.
    return profile_.GetString(k.section, k.key, k.textDefault, size ? size : k.size);
}

std::string TSettings::GetText(Setting s) const {
    return KeyOf(s).type == SettingType::String ? GetString(s) : std::to_string(GetInt(s));
}

bool TSettings::WriteInt(Setting s, int value) {
    const TSettingKey& k = KeyOf(s);
    return profile_.WriteInt(k.section, k.key, value);
}

// The value is passed on uncut; the size limit applies when it is read.
bool TSettings::WriteString(Setting s, std::string_view value) {
    const TSettingKey& k = KeyOf(s);
    return profile_.WriteString(k.section, k.key, value);
}

}  // namespace tarnel
