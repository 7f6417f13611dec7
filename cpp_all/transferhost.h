// ITransferHost: what a transfer runner needs of the window that hosts it (the terminal window
// in the program, the command line in `tarnel`, a recorder in tests).
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

class ITransferHost {
  public:
    virtual ~ITransferHost() = default;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(std::string_view caption) = 0;
    // The transfer-finished notification: true on success.
    virtual void TransferFinished(bool success) = 0;
};

}  // namespace tarnel
