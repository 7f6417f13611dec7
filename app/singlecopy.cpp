/*
 * Beeps, then shows the box, both from one style value so they match.
 */
#include "app/singlecopy.h"

#include "platform/messagebox.h"

namespace tarnel {

void ShowOnlyOneCopy(IMessageBox& box) {
    const unsigned style = MB::IconExclamation | MB::Ok;
    box.Beep(BeepFor(style));
    box.Show(kOnlyOneCopyText, "", style);
}

}  // namespace tarnel
