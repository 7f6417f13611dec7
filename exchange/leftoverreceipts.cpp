/*
 * Passes received files one at a time through the single exchange file, which is either filed by
 * the caller's function or renamed out of the way. TakeExchangeFile is the step that Sweep and
 * TakeFinished share, and it has to free the exchange file before the next finished file can move
 * in. Sweep therefore handles the exchange file first, then the finished files, then the strays.
 * KeepWaiting has no format lines to apply, so it counts and reports instead of filing.
 */
#include "exchange/leftoverreceipts.h"

#include <sys/stat.h>

#include <cstring>

#include "cpp_all/receivearea.h"
#include "exchange/exchangefile.h"

namespace tarnel {

bool TLeftoverReceipts::TakeExchangeFile(const std::vector<std::string>& formats,
                                         const FileFn& file, const ReportFn& report) {
    TReceivedFields fields = exchange_.ScanFields(formats);
    bool hasSender = fields.uid.has_value() || fields.name.has_value();
    // file() is not called at all when a sender is needed and none was found. The exchange file is
    // removed only after file() has answered true, so a failed filing still has its text.
    if ((hasSender || !needSender_) && file()) {
        exchange_.Remove();
        return true;
    }
    std::string kept = TReceiveArea::RenameToFreeName(exchange_.Path(), dataDirectory_);
    // An empty name means the rename failed. The exchange file then still exists, and that is what
    // ends the loop in TakeFinished.
    if (kept.empty())
        report("A received text " + origin_ + " could not be filed; it stays in " +
               exchange_.Path());
    else
        report("A received text " + origin_ + " " +
               (hasSender || !needSender_ ? "could not be filed" : "does not read as a letter") +
               "; it is kept as " + kept);
    return false;
}

int TLeftoverReceipts::TakeFinished(const std::vector<std::string>& formats, const FileFn& file,
                                    const ReportFn& report, const std::string& keep,
                                    bool normalise) {
    int filed = 0;
    for (const auto& done : area_.Finished()) {
        if (done == keep) continue;
        if (exchange_.Exists()) break;  // kept where it was: the exchange file could not move
        // The answer is an error number, 0 for success. A file that cannot be moved is reported
        // and the loop goes on to the next one.
        if (int e = area_.MoveOut(done, exchange_.Path(), normalise); e != 0) {
            report("A received letter " + origin_ + " stays in " + area_.Path() + "/" + done +
                   " (it is filed by the next call): " + std::strerror(e));
            continue;
        }
        if (TakeExchangeFile(formats, file, report)) ++filed;
    }
    return filed;
}

void TLeftoverReceipts::MoveStraysAside(const ReportFn& report) {
    for (const auto& stray : area_.Strays()) {
        std::string kept = area_.MoveAside(stray);
        if (!kept.empty())
            report("An unfinished download left by an earlier call is kept as " + kept);
    }
}

int TLeftoverReceipts::Sweep(const std::vector<std::string>& formats, const FileFn& file,
                             const ReportFn& report) {
    int filed = 0;
    // An upload's text is a copy of a letter still waiting to be sent, never a letter received.
    if (exchange_.HoldsUpload())
        exchange_.Remove();
    else if (exchange_.Exists() && TakeExchangeFile(formats, file, report))
        ++filed;
    // Letters already filed from the exchange file still count when the area does not open.
    if (!area_.Open()) return filed;
    filed += TakeFinished(formats, file, report);
    MoveStraysAside(report);
    return filed;
}

int TLeftoverReceipts::KeepWaiting(const std::string& dataDirectory, const ReportFn& report) {
    int waiting = 0;
    TExchangeFile exchange(dataDirectory + "/" + TExchangeFile::kName);
    if (exchange.HoldsUpload()) {
        exchange.Remove();
    } else if (exchange.Exists()) {
        ++waiting;
        report("A received text left by an earlier call waits in " + exchange.Path() +
               "; the next call files it in the In Box, or keeps it under a new name");
    }
    struct stat st {};
    const std::string areaPath = dataDirectory + "/" + TReceiveArea::kDirName;
    // Looked up before Open, so that a data directory without an area is left as it is.
    if (::lstat(areaPath.c_str(), &st) != 0) return waiting;
    TReceiveArea area(dataDirectory);
    if (!area.Open()) {
        report("The receive area " + areaPath + " cannot be opened: " + std::strerror(errno));
        return waiting;
    }
    if (size_t n = area.Finished().size(); n > 0) {
        waiting += static_cast<int>(n);
        report(std::to_string(n) + (n == 1 ? " letter" : " letters") +
               " received by an earlier call " + (n == 1 ? "waits" : "wait") + " in " +
               area.Path() + "; the next call files " + (n == 1 ? "it" : "them") +
               " in the In Box");
    }
    // Made only to reach MoveStraysAside, which uses nothing but the area; the default origin and
    // sender rule play no part.
    TLeftoverReceipts leftovers(area, exchange, dataDirectory);
    leftovers.MoveStraysAside(report);
    return waiting;
}

}  // namespace tarnel
