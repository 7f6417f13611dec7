// TFileExchangeFrame: the call manager's frame without windows, over a mail desk
// (store/desk.h): received and delivered letters are filed in its In Box, given-back letters go
// to its Out Box or desktop letters. `tarnel fetch` / `tarnel deliver` and the tests run calls with
// it. Every Add has the letter on disk before it answers true, which is what the bundles rely on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "exchange/exchangeframe.h"
#include "store/desk.h"

namespace tarnel {

class IMessageBox;
class TMailRefs;

class TFileExchangeFrame final : public IExchangeFrame {
  public:
    static constexpr const char* kInBoxFile = TDesk::kInBoxFile;
    static constexpr const char* kOutBoxFile = TDesk::kOutBoxFile;

    using TViewFactory = std::function<std::unique_ptr<IModemView>(std::string_view caption)>;

    // Over a desk of its own on `dataDirectory` (opened by Load).
    TFileExchangeFrame(const std::string& dataDirectory, const TMailRefs& refs, IMessageBox* box);
    // Over `desk`, which must outlive the frame.
    explicit TFileExchangeFrame(TDesk& desk);
    ~TFileExchangeFrame() override;

    // Opens the desk when it is not open yet (its lock taken) and lists the Out Box. The In Box is
    // not read: received letters are appended to it.
    TDesk::OpenResult Load();
    void SetViewFactory(TViewFactory f) { viewFactory_ = std::move(f); }
    void SetBusyListener(std::function<void(bool)> f) { busyListener_ = std::move(f); }

    TDesk& Desk() { return desk_; }
    // The In Box, listed (read once, when first asked for).
    TLetterFile& InBox();
    TLetterFile& OutBox() override;
    size_t GatherBundle(TMailBundle& bundle, const std::function<bool(uint16_t)>& wanted,
                        const std::function<void()>& pump) override {
        return desk_.GatherBundle(bundle, wanted, pump);
    }
    TDesktopLetterFile& Desktop() { return desk_.Desktop(); }
    const std::vector<TDesk::TKeptBytes>* KeptBytes() const override { return &desk_.KeptBytes(); }

    bool AddToInBox(std::unique_ptr<TLetter>& letter) override { return desk_.AddToInBox(letter); }
    bool AddToOutBox(std::unique_ptr<TLetter>& letter) override {
        return desk_.AddToOutBox(letter);
    }
    bool AddToDesktop(std::unique_ptr<TLetter>& letter) override {
        return desk_.AddToDesktop(letter);
    }
    bool TakeBackLastAdd() override { return desk_.TakeBackLastAdd(); }
    void BundleChanged(TMailBundle& b) override { desk_.BundleChanged(b); }
    void BundleEmptied(TMailBundle& b) override { desk_.BundleEmptied(b); }
    std::unique_ptr<IModemView> MakeCallView(std::string_view caption) override;
    int LastInBoxWriteError() const override { return desk_.InBox().LastWriteError(); }
    void BusyChanged(bool busy) override {
        if (busyListener_) busyListener_(busy);
    }

  private:
    std::unique_ptr<TDesk> ownDesk_;
    TDesk& desk_;
    TViewFactory viewFactory_;
    std::function<void(bool)> busyListener_;
};

}  // namespace tarnel
