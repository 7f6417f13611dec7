#include "exchange/fileexchangeframe.h"

#include "exchange/modemview.h"
#include "platform/clock.h"
#include "store/letter.h"

namespace tarnel {

TFileExchangeFrame::TFileExchangeFrame(const std::string& dataDirectory, const TMailRefs& refs,
                                       IMessageBox* box)
    : ownDesk_(std::make_unique<TMailDesk>(dataDirectory, refs, box, SystemClock())),
      desk_(*ownDesk_) {}

TFileExchangeFrame::TFileExchangeFrame(TMailDesk& desk) : desk_(desk) {}

TFileExchangeFrame::~TFileExchangeFrame() = default;

TMailDesk::OpenResult TFileExchangeFrame::Load() {
    if (!desk_.IsOpen())
        if (TMailDesk::OpenResult r = desk_.Open(); r != TMailDesk::OpenResult::Opened) return r;
    desk_.List(desk_.OutBox());
    return TMailDesk::OpenResult::Opened;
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
