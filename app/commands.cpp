/*
 * Maps a window kind to a string number and loads the help key from it; 0 means no string, and the
 * Desktop key is then used without a lookup.
 */
#include "app/commands.h"

#include "platform/strings.h"

namespace tarnel {
namespace {

constexpr size_t kHelpKeyMax = 127;

int HelpStringFor(WindowKind kind, bool newLetter) {
    switch (kind) {
        case WindowKind::PostOffice:
            return 105;
        case WindowKind::AddressBook:
            return 106;
        case WindowKind::Letter:
            return newLetter ? 111 : 107;
        case WindowKind::InBox:
            return 108;
        case WindowKind::OutBox:
            return 109;
        case WindowKind::Folder:
            return 110;
        // None, Desktop and Bundle end here.
        default:
            return 0;
    }
}

}  // namespace

std::string HelpKeyForKind(WindowKind kind, bool newLetter) {
    int id = HelpStringFor(kind, newLetter);
    if (id == 0) return kHelpKeyDesktop;
    return std::string(LoadString(id).substr(0, kHelpKeyMax));
}

}  // namespace tarnel
