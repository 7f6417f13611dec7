#include "exchange/leftoverreceipts.h"

#include <cstring>

#include "cpp_all/receivearea.h"
#include "exchange/exchangefile.h"

namespace tarnel {

bool TLeftoverReceipts::TakeExchangeFile(const std::vector<std::string>& formats,
                                         const FileFn& file, const ReportFn& report) {
    TReceivedFields fields = exchange_.ScanFields(formats);
    bool hasSender = fields.uid.has_value() || fields.name.has_value();
    if (hasSender && file()) {
        exchange_.Remove();
        return true;
    }
    std::string kept = TReceiveArea::RenameToFreeName(exchange_.Path(), dataDirectory_);
    if (kept.empty())
        report(std::string("A received text left by an earlier call could not be filed; it "
                           "stays in ") +
               exchange_.Path());
    else
        report(std::string("A received text left by an earlier call ") +
               (hasSender ? "could not be filed" : "does not read as a letter") +
               "; it is kept as " + kept);
    return false;
}

int TLeftoverReceipts::Sweep(const std::vector<std::string>& formats, const FileFn& file,
                             const ReportFn& report) {
    int filed = 0;
    if (exchange_.Exists() && TakeExchangeFile(formats, file, report)) ++filed;
    if (!area_.Open()) return filed;
    for (const auto& done : area_.Finished()) {
        if (exchange_.Exists()) break;  // kept where it was: the exchange file could not move
        if (int e = area_.MoveOut(done, exchange_.Path(), true); e != 0) {
            report("A letter received by an earlier call stays in " + area_.Path() + "/" + done +
                   ": " + std::strerror(e));
            continue;
        }
        if (TakeExchangeFile(formats, file, report)) ++filed;
    }
    for (const auto& stray : area_.Strays()) {
        std::string kept = area_.MoveAside(stray);
        if (!kept.empty())
            report("An unfinished download left by an earlier call is kept as " + kept);
    }
    return filed;
}

}  // namespace tarnel
