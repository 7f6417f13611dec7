/*
 * Carries the preferences between the profile and the dialog's data. Reading turns stored names
 * into list positions, and writing turns positions back into names. No selection is -1 in the data
 * and nullopt on the way to the profile.
 */
#include "app/preferences.h"

#include <algorithm>
#include <optional>

#include "platform/settings.h"
#include "platform/textcut.h"

namespace tarnel {
namespace {

// With duplicate names the first position wins.
int IndexOf(const std::vector<std::string>& list, const std::string& name) {
    auto it = std::find(list.begin(), list.end(), name);
    return it == list.end() ? -1 : int(it - list.begin());
}

std::optional<std::string> Selected(const std::vector<std::string>& list, int index, size_t limit) {
    if (index < 0 || size_t(index) >= list.size()) return std::nullopt;
    return FieldText(list[size_t(index)], limit);
}

}  // namespace

// `limit` must be at least 1, since 0 - 1 would wrap to the largest size. A limit of 8 leaves 7
// bytes, so "123456789" becomes "1234567".
std::string FieldText(std::string text, size_t limit) {
    CutToField(text, limit - 1);
    return text;
}

TPreferencesData ReadPreferences(const TSettings& settings, std::vector<std::string> services,
                                 std::vector<std::string> folders) {
    TPreferencesData d;
    d.services = std::move(services);
    d.folders = std::move(folders);
    // The search uses `d.services` because the parameter has just been moved from.
    d.service = IndexOf(d.services, settings.GetString(Setting::DefService, kDefServiceLimit));
    std::string folder = settings.GetString(Setting::DefFolder, kDefFolderLimit);
    d.toFolder = !folder.empty();
    d.folder = d.toFolder ? IndexOf(d.folders, folder) : -1;
    d.modemInitString = settings.GetString(Setting::ModemInitString, kModemInitLimit);
    d.discard = settings.GetInt(Setting::DiscardLetters) == 1;
    d.alwaysFetch = settings.GetInt(Setting::AlwaysFetch) == 1;
    d.redialCount = std::to_string(settings.GetInt(Setting::RedialCount));
    d.wordWrap = std::to_string(settings.GetInt(Setting::WordWrap));
    return d;
}

bool WritePreferences(TSettings& settings, const TPreferencesData& d) {
    TProfile& p = settings.Profile();
    auto write = [&](Setting s, std::optional<std::string> value) {
        const TSettingKey& k = KeyOf(s);
        return p.WriteString(k.section, k.key, value);
    };
    // A stored folder name that matched no entry was read as -1, so it becomes nullopt here,
    // unlike the empty string of the desktop choice.
    std::optional<std::string> folder =
        d.toFolder ? Selected(d.folders, d.folder, kDefFolderLimit) : std::string();
    // The && operands run left to right, so their order is the write order and decides which keys
    // are already stored after a failure.
    return write(Setting::DefFolder, folder) &&
           write(Setting::DiscardLetters, d.discard ? "1" : "0") &&
           write(Setting::AlwaysFetch, d.alwaysFetch ? "1" : "0") &&
           write(Setting::DefService, Selected(d.services, d.service, kDefServiceLimit)) &&
           write(Setting::RedialCount, FieldText(d.redialCount, kRedialLimit)) &&
           write(Setting::WordWrap, FieldText(d.wordWrap, kWordWrapLimit)) &&
           write(Setting::ModemInitString, FieldText(d.modemInitString, kModemInitLimit));
}

}  // namespace tarnel
