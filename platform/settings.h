// The program's settings: every profile key it reads or writes, with its type and default.
//
// General keys live in the section "TarnelMail", the polling keys in "Polling", both in the one
// profile file. Integers read as the profile reads them (leading digits; the default when the key
// is missing) and are written as decimal text; yes/no keys are integers written as "1" or "0";
// strings are read into a buffer of the key's size (cut to size - 1). Every read goes to the file
// again, so a value edited by hand is seen at its next use.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/profile.h"

namespace tarnel {

inline constexpr std::string_view kMainSection = "TarnelMail";
inline constexpr std::string_view kPollingSection = "Polling";
inline constexpr std::string_view kDefaultProfileName = "tarnelmail.ini";
inline constexpr std::string_view kDefaultModemInitString = "AT&F|AT&C1&D2|";

enum class Setting {
    FixedFont,
    WordWrap,
    ModemInitString,
    RedialCount,
    DefService,
    DefFolder,
    DiscardLetters,
    AlwaysFetch,
    ConfirmLetterDelete,
    PollFetchDefault,
    PollFetchAll,
    PollAnnounce,
};

enum class SettingType { Integer, YesNo, String };

struct TSettingKey {
    Setting setting;
    std::string_view section;
    std::string_view key;
    SettingType type;
    size_t size;                   // strings: the buffer size
    int intDefault;                // integers and yes/no
    std::string_view textDefault;  // strings
};

inline constexpr size_t kSettingCount = 12;
const std::array<TSettingKey, kSettingCount>& SettingKeys();
const TSettingKey& KeyOf(Setting s);
// The key of that name (case-insensitive, as the profile matches names) in either section, or
// null.
const TSettingKey* FindSettingKey(std::string_view key);

class TSettings {
  public:
    explicit TSettings(TProfile profile) : profile_(std::move(profile)) {}

    TProfile& Profile() { return profile_; }
    const TProfile& Profile() const { return profile_; }

    // An integer or yes/no key (its default when missing).
    int GetInt(Setting s) const;
    // A string key read into a buffer of the key's size, or of `size` when a reader uses its own.
    std::string GetString(Setting s, size_t size = 0) const;
    // Any key as text: a string key as GetString, an integer as its decimal value.
    std::string GetText(Setting s) const;

    // Return false when the profile could not be written (it is then unchanged).
    bool WriteInt(Setting s, int value);
    bool WriteYesNo(Setting s, bool yes) { return WriteInt(s, yes ? 1 : 0); }
    bool WriteString(Setting s, std::string_view value);

    int WordWrap() const { return GetInt(Setting::WordWrap); }
    std::string ModemInitString() const { return GetString(Setting::ModemInitString); }

  private:
    TProfile profile_;
};

}  // namespace tarnel
