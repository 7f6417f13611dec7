// IExchangeFrame: the main frame as the call manager sees it.
//
// It is the bundles' owner (IBundleOwner: where delivered, returned and received letters go; the
// In Box takes received letters through AddToInBox too), it holds the Out Box, it makes the view
// of each call's window, and it hears when the manager becomes busy or idle (the busy menu
// table, the menu refresh, the desktop save, "-exit"). The program implements it over its
// windows; TFileExchangeFrame over the letter files alone, for `tarnel` and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "store/bundleowner.h"
#include "store/desk.h"

namespace tarnel {

class IModemView;
class TLetterFile;
class TMailBundle;

class IExchangeFrame : public IBundleOwner {
  public:
    // The Out Box's letter file, listed (read only here: its letters go into bundles through
    // GatherBundle).
    virtual TLetterFile& OutBox() = 0;
    // Moves the Out Box letters whose service id `wanted` accepts into `bundle`, each out of the
    // Out Box only once it is in the bundle (TDesk::GatherBundle); `pump` runs between letters.
    // Returns the number moved.
    virtual size_t GatherBundle(TMailBundle& bundle,
                                const std::function<bool(uint16_t serviceId)>& wanted,
                                const std::function<void()>& pump) = 0;
    // The view of a new call window with this caption; the manager keeps it as long as the call's
    // window object.
    virtual std::unique_ptr<IModemView> MakeCallView(std::string_view caption) = 0;
    // A bundle was made for a delivery call (its window opens) / is going (its window closes).
    virtual void BundleOpened(TMailBundle& bundle) {}
    virtual void BundleClosing(TMailBundle& bundle) {}
    // The errno of the last write to the In Box that failed (0: none, or not known): why a
    // received letter could not be filed.
    virtual int LastInBoxWriteError() const { return 0; }
    // The manager became busy (a run started) or idle (the run ended).
    virtual void BusyChanged(bool busy) {}
    // Every read of a box so far that dropped bytes from its file (TDesk::KeptBytes), or null.
    virtual const std::vector<TDesk::TKeptBytes>* KeptBytes() const { return nullptr; }
};

}  // namespace tarnel
