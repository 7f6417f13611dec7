// ICallOwner: the main frame as a call's window reaches it.
//
// The result notification is sent (handled at once, inside the script's receive loop); the call
// finished notification is posted to the event loop by the closing window. TMailExchange is the
// owner in the program, in `tarnel fetch` and in tests.
#pragma once

#include <memory>

#include "exchange/callfault.h"

namespace tarnel {

class TLetter;
class TLetterHandle;
class TModemWindow;

// The codes of the result notification.
enum class CallResult : int {
    EndedEarly = 0,   // dial failure, abort, carrier loss without a handler
    Sent = 1,         // the current outgoing letter was delivered
    Failed = 2,       // the current outgoing letter was refused
    Received = 3,     // a new letter (ownership passes with it)
    NotReceived = 4,  // a letter could not be received
};

class ICallOwner {
  public:
    virtual ~ICallOwner() = default;
    // Returns whether the outcome was recorded for good; for Received, that the letter is stored
    // in the In Box (the caller keeps the received text otherwise).
    virtual bool CallResultNotify(TModemWindow& window, CallResult code, TLetterHandle* handle,
                                  std::unique_ptr<TLetter> letter) = 0;
    virtual void CallFinished(TModemWindow& window) = 0;
    // A fault of the call (see TCallFault), sent when it happens.
    virtual void CallFaultNotify(TModemWindow& window, const TCallFault& fault) {}
    // Why the last received letter could not be stored: an errno, or 0 when not known.
    virtual int LastFilingError() const { return 0; }
};

}  // namespace tarnel
