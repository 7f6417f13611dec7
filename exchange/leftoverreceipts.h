// TLeftoverReceipts: received files that wait to be filed, so that none of them is ever deleted
// or overwritten: what an earlier call left behind when it ended before filing a letter (a crash,
// a kill, a full disk), taken care of when the next call starts and looked at when the desk opens,
// and the earlier files of a batch (several files in one receive) while the call runs.
//
// A leftover exchange file ("mail.tmp") is filed as a received letter when the script's format
// lines find its sender in it, and otherwise (or when it cannot be filed) renamed to a free
// "mailNNNN.txt" in the data directory. Files that arrived whole in the receive area go through
// the exchange file the same way, one after the other. A partial download kept with its offer
// stays where it is, for the sender to resume; anything else in the area is renamed to a free
// "mailNNNN.txt". Each file kept aside is reported. The text of an upload that a call left behind
// is removed: its letter is still in the Out Box.
//
// When the desk opens no script is known, so the format lines that tell a letter cannot be
// applied: a waiting exchange file and the finished files of the area stay where they are, for
// the next call to file, and are reported; only what the area cannot use is moved aside.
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

    // `origin` says in reports where the files came from ("left by an earlier call"). With
    // `needSender`, only a text in which the format lines find a sender is filed (a leftover may
    // be anything); without, every text is offered for filing, as the script's Confirm does.
    TLeftoverReceipts(TReceiveArea& area, const TExchangeFile& exchange, std::string dataDirectory,
                      std::string origin = "left by an earlier call", bool needSender = true)
        : area_(area),
          exchange_(exchange),
          dataDirectory_(std::move(dataDirectory)),
          origin_(std::move(origin)),
          needSender_(needSender) {}

    // The exchange file, the finished files and the strays of the area, at the start of a call.
    // Answers the number of letters filed.
    int Sweep(const std::vector<std::string>& formats, const FileFn& file, const ReportFn& report);

    // The finished files of the area other than `keep`, in number order, each through the
    // exchange file (line ends made CR LF when `normalise`); stops while the exchange file is in
    // use. Answers the number of letters filed.
    int TakeFinished(const std::vector<std::string>& formats, const FileFn& file,
                     const ReportFn& report, const std::string& keep = {}, bool normalise = true);

    // When the desk opens: reports what waits for the next call in the data directory and moves
    // aside the strays of the area (an area that does not exist is not made). Answers the number
    // of received files waiting.
    static int KeepWaiting(const std::string& dataDirectory, const ReportFn& report);

  private:
    // The exchange file: filed (true) or kept aside and reported.
    bool TakeExchangeFile(const std::vector<std::string>& formats, const FileFn& file,
                          const ReportFn& report);
    void MoveStraysAside(const ReportFn& report);

    TReceiveArea& area_;
    const TExchangeFile& exchange_;
    std::string dataDirectory_;
    std::string origin_;
    bool needSender_;
};

}  // namespace tarnel
