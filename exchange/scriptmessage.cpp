/*
 * Formats a compile message or shows it in a box, choosing the argument the same way in both: the
 * line if set, else the name, else none.
 */
#include "exchange/scriptmessage.h"

#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "platform/strings.h"

namespace tarnel {
namespace {

// Shared by the box and the unattended beep, so both derive from the same style.
constexpr unsigned kStyle = MB::Ok | MB::IconExclamation;

}  // namespace

std::string TScriptMessage::Text() const {
    std::string_view format = LoadString(id);
    if (line) return FormatString(format, *line);
    if (name) return FormatString(format, *name);
    return std::string(format);
}

void TScriptMessage::Show(IMessageBox& box, bool unattended) const {
    if (unattended) {
        box.Beep(BeepFor(kStyle));
        return;
    }
    if (line)
        ShowResourceMessage(box, id, StringId::ScriptErrorCaption, kStyle, *line);
    else if (name)
        ShowResourceMessage(box, id, StringId::ScriptErrorCaption, kStyle, *name);
    else
        ShowResourceMessage(box, id, StringId::ScriptErrorCaption, kStyle);
}

}  // namespace tarnel
