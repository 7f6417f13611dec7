// TFileExchangeFrame: the call manager's frame without windows, over the letter files of a data
// directory: the In Box "inbox.dat", the Out Box "outbox.dat" and the desktop letters
// "letters.dat". `tarnel fetch` / `tarnel deliver` and the tests run calls with it. Every Add
// has the letter on disk before it answers true (a letter file appends and flushes; the desktop
// file is rewritten atomically), which is what the bundles rely on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "exchange/exchangeframe.h"
#include "store/desktopletterfile.h"
#include "store/letterfile.h"

namespace tarnel {

class IMessageBox;
class TMailRefs;

class TFileExchangeFrame final : public IExchangeFrame {
  public:
    static constexpr const char* kInBoxFile = "inbox.dat";
    static constexpr const char* kOutBoxFile = "outbox.dat";
    static constexpr const char* kInBoxName = "In Box";
    static constexpr const char* kOutBoxName = "Out Box";

    using TViewFactory = std::function<std::unique_ptr<IModemView>(std::string_view caption)>;

    TFileExchangeFrame(const std::string& dataDirectory, const TMailRefs& refs, IMessageBox* box);

    // Reads the three files.
    void Load();
    void SetViewFactory(TViewFactory f) { viewFactory_ = std::move(f); }
    void SetBusyListener(std::function<void(bool)> f) { busyListener_ = std::move(f); }

    TLetterFile& InBox() { return inBox_; }
    TLetterFile& OutBox() override { return outBox_; }
    TDesktopLetterFile& Desktop() { return desktop_; }

    bool AddToInBox(std::unique_ptr<TLetter>& letter) override;
    bool AddToOutBox(std::unique_ptr<TLetter>& letter) override;
    bool AddToDesktop(std::unique_ptr<TLetter>& letter) override;
    void BundleChanged(TMailBundle&) override {}
    void BundleEmptied(TMailBundle&) override {}
    std::unique_ptr<IModemView> MakeCallView(std::string_view caption) override;
    void BusyChanged(bool busy) override {
        if (busyListener_) busyListener_(busy);
    }

  private:
    TLetterFile inBox_;
    TLetterFile outBox_;
    TDesktopLetterFile desktop_;
    TViewFactory viewFactory_;
    std::function<void(bool)> busyListener_;
};

}  // namespace tarnel
