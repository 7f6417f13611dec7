// The preferences: the seven general keys the Preferences dialog shows, as the dialog's data.
//
// ReadPreferences fills the data from the profile: the default service selected when its name
// (read with room for 39 bytes) equals a service name exactly, the folder when its name (room for
// 127 bytes) equals a folder name; "To Folder" is chosen whenever DefFolder is not empty, even
// when no folder of that name exists (no folder is selected then). A yes/no key shows as yes
// only when its value is exactly 1. The two numbers are shown as decimal numbers.
//
// WritePreferences writes the keys in a fixed order: DefFolder (empty for the desktop, the
// selected folder, or removed when "To Folder" has no selection), DiscardLetters, AlwaysFetch
// ("1" or "0"), DefService (removed without a selection), RedialCount, WordWrap and
// ModemInitString as typed (not validated: every reader takes the leading digits). Each text is
// cut to its field (limit - 1 bytes). Returns false at the first key the profile could not
// take; keys written before it stay written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnel {

class TSettings;

// The dialog's field sizes (with room for the terminating zero, as the dialog declares them).
inline constexpr size_t kRedialLimit = 8;
inline constexpr size_t kModemInitLimit = 128;
inline constexpr size_t kDefServiceLimit = 40;
inline constexpr size_t kDefFolderLimit = 128;
inline constexpr size_t kWordWrapLimit = 8;

struct TPreferencesData {
    bool discard = false;  // "&Discard" (else "File to In &Box")
    std::string redialCount;
    std::string modemInitString;
    std::vector<std::string> services;  // post office order
    int service = -1;                   // selected entry, -1 for none
    bool alwaysFetch = true;
    bool toFolder = false;  // "To &Folder:" (else "To Des&ktop")
    std::vector<std::string> folders;
    int folder = -1;
    std::string wordWrap;
};

// `text` cut to a field of `limit` (limit - 1 bytes, at a character boundary).
std::string FieldText(std::string text, size_t limit);

TPreferencesData ReadPreferences(const TSettings& settings, std::vector<std::string> services,
                                 std::vector<std::string> folders);
bool WritePreferences(TSettings& settings, const TPreferencesData& data);

}  // namespace tarnel
