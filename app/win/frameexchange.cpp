#include "app/win/frameexchange.h"

#include "app/win/mainframe.h"
#include "app/win/mdiclient.h"
#include "exchange/modemview.h"
#include "postoffice/mailrefs.h"
#include "store/desktopletterfile.h"
#include "store/win/inbox.h"
#include "store/win/mailbundlewindow.h"
#include "store/win/outbox.h"

namespace tarnel {

TFrameExchange::TFrameExchange(TMailMDIFrame& frame) : frame_(frame) {}

TFrameExchange::~TFrameExchange() = default;

bool TFrameExchange::AddTo(TLetterBox* box, std::unique_ptr<TLetter>& letter) {
    return box && box->AddLetter(letter) >= 0;
}

bool TFrameExchange::AddToInBox(std::unique_ptr<TLetter>& letter) {
    return AddTo(frame_.InBox(), letter);
}

bool TFrameExchange::AddToOutBox(std::unique_ptr<TLetter>& letter) {
    return AddTo(frame_.OutBox(), letter);
}

bool TFrameExchange::AddToDesktop(std::unique_ptr<TLetter>& letter) {
    TDesktopLetterFile* desktop = frame_.Services().desktopLetters;
    if (!desktop || !letter) return false;
    // Not stored for good: the letter stays with the bundle.
    TLetter* moved = desktop->AddAndSave(letter);
    if (!moved) return false;
    frame_.OpenLetter(*moved, false);
    return true;
}

void TFrameExchange::BundleChanged(TMailBundle& bundle) {
    if (auto* w = TMailBundleWindow::Find(frame_.Client(), &bundle)) w->Changed();
}

void TFrameExchange::BundleEmptied(TMailBundle& bundle) {
    BundleChanged(bundle);
}

TLetterFile& TFrameExchange::OutBox() {
    TOutBox* box = frame_.OutBox();
    if (box && box->File()) return *box->File();
    if (!noOutBox_) {
        const TFrameServices& s = frame_.Services();
        noOutBox_ = std::make_unique<TLetterFile>("Out Box", "", s.refs ? *s.refs : noRefs_, s.box);
    }
    return *noOutBox_;
}

std::unique_ptr<IModemView> TFrameExchange::MakeCallView(std::string_view caption) {
    auto view = std::make_unique<TNullModemView>();
    view->SetCaption(caption);
    return view;
}

void TFrameExchange::BundleOpened(TMailBundle& bundle) {
    frame_.OpenBundleWindow(bundle);
}

void TFrameExchange::BundleClosing(TMailBundle& bundle) {
    if (auto* w = TMailBundleWindow::Find(frame_.Client(), &bundle)) {
        w->DetachBundle();
        w->close();
    }
}

void TFrameExchange::BusyChanged(bool busy) {
    frame_.SetBusy(busy);
}

}  // namespace tarnel
