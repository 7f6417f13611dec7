/*
 * Serves a call's boxes from a mail desk that the frame either makes itself or borrows. Both
 * constructors end with desk_ referring to the desk in use, so the other methods need not know
 * which case they are in.
 */
#include "exchange/fileexchangeframe.h"

#include "exchange/modemview.h"
#include "platform/clock.h"
#include "store/letter.h"

namespace tarnel {

// desk_ refers to what ownDesk_ holds, so ownDesk_ has to stay declared first.
TFileExchangeFrame::TFileExchangeFrame(const std::string& dataDirectory, const TMailRefs& refs,
                                       IMessageBox* box)
    : ownDesk_(std::make_unique<TDesk>(dataDirectory, refs, box, SystemClock())),
      desk_(*ownDesk_) {}

TFileExchangeFrame::TFileExchangeFrame(TDesk& desk) : desk_(desk) {}

TFileExchangeFrame::~TFileExchangeFrame() = default;

TDesk::OpenResult TFileExchangeFrame::Load() {
    // A desk that is already open, such as a borrowed one, is not opened again.
    if (!desk_.IsOpen())
        if (TDesk::OpenResult r = desk_.Open(); r != TDesk::OpenResult::Opened) return r;
    desk_.List(desk_.OutBox());
    return TDesk::OpenResult::Opened;
}

TLetterFile& TFileExchangeFrame::InBox() {
    desk_.List(desk_.InBox());
    return desk_.InBox();
}

TLetterFile& TFileExchangeFrame::OutBox() {
    desk_.List(desk_.OutBox());
    return desk_.OutBox();
}

std::unique_ptr<IModemView> TFileExchangeFrame::MakeCallView(std::string_view caption) {
    if (viewFactory_) return viewFactory_(caption);
    return std::make_unique<TNullModemView>();
}

}  // namespace tarnel
