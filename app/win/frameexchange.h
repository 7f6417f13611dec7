// TFrameExchange: the call manager's frame in the program, over the main frame's windows.
//
// Received and delivered letters go into the In Box window's letter file, given-back letters into
// the Out Box window's (each window lists what its file gains) or onto the desktop (the desktop
// letters saved at once, then the letter's editor opened). A delivery bundle gets its window,
// minimised, when it is made, and the window lets go of it before the manager frees it. The busy
// state goes to the frame's busy command table. Calls show no window of their own yet: their view
// keeps the caption only.
#pragma once

#include <memory>

#include "exchange/exchangeframe.h"
#include "postoffice/mailrefs.h"
#include "store/letterfile.h"

namespace tarnel {

class TLetterBox;
class TMailMDIFrame;

class TFrameExchange final : public IExchangeFrame {
  public:
    explicit TFrameExchange(TMailMDIFrame& frame);
    ~TFrameExchange() override;

    bool AddToInBox(std::unique_ptr<TLetter>& letter) override;
    bool AddToOutBox(std::unique_ptr<TLetter>& letter) override;
    bool AddToDesktop(std::unique_ptr<TLetter>& letter) override;
    void BundleChanged(TMailBundle& bundle) override;
    void BundleEmptied(TMailBundle& bundle) override;
    TLetterFile& OutBox() override;
    std::unique_ptr<IModemView> MakeCallView(std::string_view caption) override;
    void BundleOpened(TMailBundle& bundle) override;
    void BundleClosing(TMailBundle& bundle) override;
    void BusyChanged(bool busy) override;

  private:
    static bool AddTo(TLetterBox* box, std::unique_ptr<TLetter>& letter);

    TMailMDIFrame& frame_;
    // What OutBox answers while the Out Box window has no file: an empty list, so nothing goes.
    std::unique_ptr<TLetterFile> noOutBox_;
    TMailRefs noRefs_{nullptr, nullptr, nullptr};
};

}  // namespace tarnel
