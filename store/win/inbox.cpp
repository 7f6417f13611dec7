/*
 * Supplies the layout and captions that make the general letter box an In Box, and turns a double
 * click into a move to an open folder window when one matches. In every other case the letter
 * takes the base class's way to the desktop.
 */
#include "store/win/inbox.h"

#include "app/win/framemessages.h"
#include "platform/settings.h"
#include "platform/stringids.h"
#include "store/win/folderbox.h"

namespace tarnel {
namespace {

TLetterBox::Layout InBoxLayout() {
    TLetterBox::Layout l;
    l.preview = true;
    l.selectNew = false;
    l.captionIds[0] = StringId::InBoxCaption;
    l.captionIds[1] = StringId::InBoxCaptionOne;
    l.captionIds[2] = StringId::InBoxCaptionOther;
    l.icon = "INBOX";
    return l;
}

constexpr size_t kDefFolderMax = 80;

}  // namespace

TInBox::TInBox() : TLetterBox(InBoxLayout(), "In Box", kFileName) {}

void TInBox::ToDesktop(bool doubleClick) {
    IFrameMessages* frame = Frame();
    int sel = Selection();
    if (doubleClick && frame && sel >= 0 && frame->Services().settings) {
        std::string name = frame->Services().settings->GetString(Setting::DefFolder, kDefFolderMax);
        // An empty setting names no folder, so no window is searched for.
        if (!name.empty())
            if (TFolderBox* folder = TFolderBox::Find(mdiArea(), name)) {
                MoveTo(sel, *folder);
                return;
            }
    }
    TLetterBox::ToDesktop(doubleClick);
}

}  // namespace tarnel
