// TCommEvt: one registered response of a modem window: a pattern, the operation to run when it
// completes, and a key that names that operation so that the window can remove the registration
// again ("remove the first registration whose handler is this one"). The window owns its
// registrations in an ordered list; see TModemWindow for how bytes are dispatched to them.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "exchange/patmatch.h"

namespace tarnel {

class TModemWindow;

class TCommEvt {
  public:
    static constexpr const char* kStreamableName = "TCommEvt";
    static constexpr int kClassId = 256;

    TCommEvt(std::string_view pattern, int key, std::function<void()> handler, TModemWindow* window)
        : matcher_(pattern), key_(key), handler_(std::move(handler)), window_(window) {}

    TPatMatch& Matcher() { return matcher_; }
    int Key() const { return key_; }
    void Run() const { handler_(); }
    TModemWindow* Window() const { return window_; }

  private:
    TPatMatch matcher_;
    int key_;
    std::function<void()> handler_;
    TModemWindow* window_;
};

}  // namespace tarnel
