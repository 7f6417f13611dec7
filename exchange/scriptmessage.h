// One compile message: a string-table id and its one argument (a line number for "%d" texts, a
// state name for "%s" texts, nothing for the others). Shown in a warning box whose caption is
// string 139 "Script Error:".
#pragma once

#include <optional>
#include <string>

namespace tarnel {

class IMessageBox;

struct TScriptMessage {
    int id = 0;
    std::optional<long> line;
    std::optional<std::string> name;

    // The message text as the box shows it.
    std::string Text() const;
    // Beeps and shows the warning box, or only beeps when `unattended`.
    void Show(IMessageBox& box, bool unattended) const;
};

}  // namespace tarnel
