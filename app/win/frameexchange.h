// TFrameExchange: the call manager's frame in the program.
//
// Letters are stored through the program's mail desk (store/desk.h), as under `tarnel`:
// received and delivered letters are filed in its In Box, given-back letters go to its Out Box or
// onto the desktop (the letter's editor opens then); the box windows list what their files gain.
// What is left here is the windows: a delivery bundle gets its window, minimised, when it is made,
// and the window lets go of it before the manager frees it; the busy state goes to the frame's
// busy command table. Each call gets its call window (TCallWindow), minimised, as the view the
// manager talks to.
#pragma once

#include <memory>

#include "exchange/exchangeframe.h"
#include "postoffice/mailrefs.h"
#include "store/letterfile.h"

namespace tarnel {

class TDesk;
class TMailMDIFrame;

class TFrameExchange final : public IExchangeFrame {
  public:
    explicit TFrameExchange(TMailMDIFrame& frame);
    ~TFrameExchange() override;

    bool AddToInBox(std::unique_ptr<TLetter>& letter) override;
    bool AddToOutBox(std::unique_ptr<TLetter>& letter) override;
    bool AddToDesktop(std::unique_ptr<TLetter>& letter) override;
    bool TakeBackLastAdd() override;
    void BundleChanged(TMailBundle& bundle) override;
    void BundleEmptied(TMailBundle& bundle) override;
    TLetterFile& OutBox() override;
    size_t GatherBundle(TMailBundle& bundle, const std::function<bool(uint16_t)>& wanted,
                        const std::function<void()>& pump) override;
    std::unique_ptr<IModemView> MakeCallView(std::string_view caption) override;
    void BundleOpened(TMailBundle& bundle) override;
    void BundleClosing(TMailBundle& bundle) override;
    void BusyChanged(bool busy) override;
    const std::vector<TDesk::TKeptBytes>* KeptBytes() const override;

  private:
    TDesk* Desk() const;

    TMailMDIFrame& frame_;
    // What OutBox answers without a desk: an empty list, so nothing goes.
    std::unique_ptr<TLetterFile> noOutBox_;
    TMailRefs noRefs_{nullptr, nullptr, nullptr};
};

}  // namespace tarnel
