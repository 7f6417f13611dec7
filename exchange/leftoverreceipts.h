// TLeftoverReceipts: what an earlier call left behind when it ended before filing a letter (a
// crash, a kill, a full disk), taken care of when the next call starts: nothing waiting is ever
// deleted.
//
// A leftover exchange file ("mail.tmp") is filed as a received letter when the script's format
// lines find its sender in it, and otherwise (or when it cannot be filed) renamed to a free
// "mailNNNN.txt" in the data directory. Files that arrived whole in the receive area go through
// the exchange file the same way, one after the other. A partial download kept with its offer
// stays where it is, for the sender to resume; anything else in the area is renamed to a free
// "mailNNNN.txt". Each file kept aside is reported.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarnel {

class TExchangeFile;
class TReceiveArea;

class TLeftoverReceipts {
  public:
    // Files the exchange file as a received letter; true when it is stored in the In Box (the
    // caller then removes the exchange file).
    using FileFn = std::function<bool()>;
    using ReportFn = std::function<void(const std::string&)>;

    TLeftoverReceipts(TReceiveArea& area, const TExchangeFile& exchange, std::string dataDirectory)
        : area_(area), exchange_(exchange), dataDirectory_(std::move(dataDirectory)) {}

    // Answers the number of letters filed.
    int Sweep(const std::vector<std::string>& formats, const FileFn& file, const ReportFn& report);

  private:
    // The exchange file: filed (true) or kept aside and reported.
    bool TakeExchangeFile(const std::vector<std::string>& formats, const FileFn& file,
                          const ReportFn& report);

    TReceiveArea& area_;
    const TExchangeFile& exchange_;
    std::string dataDirectory_;
};

}  // namespace tarnel
