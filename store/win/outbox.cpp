/*
 * Sets up the box of waiting letters: its layout, the commands offered for the selected letter,
 * and the report to the frame when the count changes.
 */
#include "store/win/outbox.h"

#include "app/win/framemessages.h"
#include "platform/stringids.h"

namespace tarnel {
namespace {

TLetterBox::Layout OutBoxLayout() {
    TLetterBox::Layout l;
    l.preview = true;
    l.selectNew = true;
    l.captionIds[0] = StringId::OutBoxCaption;
    l.captionIds[1] = StringId::OutBoxCaptionOne;
    l.captionIds[2] = StringId::OutBoxCaptionOther;
    l.initialHeight = 300;
    l.icon = "OUTBOX";
    return l;
}

}  // namespace

TOutBox::TOutBox() : TLetterBox(OutBoxLayout(), "Out Box", kFileName) {}

TCommandList TOutBox::CommandList() const {
    // A negative selection means that no letter is selected, which switches all four commands off
    // together.
    int16_t on = Selection() >= 0 ? 1 : 0;
    return {{uint16_t(Cmd::DeleteLetter), on},
            {uint16_t(Cmd::DeliverLetter), on},
            {uint16_t(Cmd::ToDesktop), on},
            {uint16_t(Cmd::ExportLetter), on}};
}

void TOutBox::CountChanged() {
    // Without a frame there is nobody to tell, and the change goes unreported.
    if (IFrameMessages* frame = Frame()) frame->CommandState(Cmd::DeliverOutBox, Empty());
}

}  // namespace tarnel
