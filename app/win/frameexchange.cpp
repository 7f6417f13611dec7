/*
 * Passes the call manager's requests on to the mail desk and to the frame's windows. The desk is
 * looked up through the frame's services on every request, and without one the storing methods
 * answer false, so the letter isn't taken. Bundle windows are found by the bundle they show, so
 * nothing here has to remember which windows are open.
 */
#include "app/win/frameexchange.h"

#include "app/win/bigedit.h"
#include "app/win/mainframe.h"
#include "app/win/mdiclient.h"
#include "exchange/mailexchange.h"
#include "exchange/scriptwindow.h"
#include "exchange/win/callview.h"
#include "exchange/win/callwindow.h"
#include "postoffice/mailrefs.h"
#include "store/desk.h"
#include "store/win/mailbundlewindow.h"

namespace tarnel {

TFrameExchange::TFrameExchange(TMailMDIFrame& frame) : frame_(frame) {}

TFrameExchange::~TFrameExchange() = default;

const std::vector<TDesk::TKeptBytes>* TFrameExchange::KeptBytes() const {
    return Desk() ? &Desk()->KeptBytes() : nullptr;
}

TDesk* TFrameExchange::Desk() const {
    return frame_.Services().desk;
}

bool TFrameExchange::AddToInBox(std::unique_ptr<TLetter>& letter) {
    return Desk() && Desk()->AddToInBox(letter);
}

bool TFrameExchange::AddToOutBox(std::unique_ptr<TLetter>& letter) {
    return Desk() && Desk()->AddToOutBox(letter);
}

bool TFrameExchange::AddToDesktop(std::unique_ptr<TLetter>& letter) {
    // Taken before the call, because the desk may empty `letter` when it accepts it. The editor
    // opens only after the desk has the letter.
    TLetter* held = letter.get();
    if (!Desk() || !Desk()->AddToDesktop(letter)) return false;
    frame_.OpenLetter(*held, false);
    return true;
}

bool TFrameExchange::TakeBackLastAdd() {
    return Desk() && Desk()->TakeBackLastAdd();
}

void TFrameExchange::BundleChanged(TMailBundle& bundle) {
    if (auto* w = TMailBundleWindow::Find(frame_.Client(), &bundle)) w->Changed();
}

// An emptied bundle only refreshes its window; closing it is left to BundleClosing.
void TFrameExchange::BundleEmptied(TMailBundle& bundle) {
    BundleChanged(bundle);
}

TLetterFile& TFrameExchange::OutBox() {
    if (TDesk* desk = Desk()) {
        // The box is listed before it is handed out, on each call.
        desk->List(desk->OutBox());
        return desk->OutBox();
    }
    // Made on the first call without a desk and reused after that, so repeated calls give the same
    // object.
    if (!noOutBox_) {
        const TFrameServices& s = frame_.Services();
        noOutBox_ = std::make_unique<TLetterFile>("Out Box", "", s.refs ? *s.refs : noRefs_, s.box);
    }
    return *noOutBox_;
}

size_t TFrameExchange::GatherBundle(TMailBundle& bundle,
                                    const std::function<bool(uint16_t)>& wanted,
                                    const std::function<void()>& pump) {
    return Desk() ? Desk()->GatherBundle(bundle, wanted, pump) : 0;
}

std::unique_ptr<IModemView> TFrameExchange::MakeCallView(std::string_view caption) {
    // The manager makes the view before its script window: the window asks for its core each time.
    TMailMDIFrame& frame = frame_;
    // The callback holds the frame and not this object, so it depends only on the frame's
    // lifetime. It gives null while the frame has no exchange.
    auto* window = new TCallWindow(TextFromBytes(caption), [&frame]() -> TTerminalWindow* {
        TMailExchange* exchange = frame.Exchange();
        return exchange ? exchange->CurrentWindow() : nullptr;
    });
    frame_.AddChild(window, true);
    auto view = std::make_unique<TCallView>(*window);
    view->SetCaption(caption);
    return view;
}

void TFrameExchange::BundleOpened(TMailBundle& bundle) {
    frame_.OpenBundleWindow(bundle);
}

void TFrameExchange::BundleClosing(TMailBundle& bundle) {
    if (auto* w = TMailBundleWindow::Find(frame_.Client(), &bundle)) {
        // Detach comes before close, so that nothing the window does while closing can reach the
        // bundle, which the manager frees afterwards.
        w->DetachBundle();
        w->close();
    }
}

void TFrameExchange::BusyChanged(bool busy) {
    frame_.SetBusy(busy);
}

}  // namespace tarnel
