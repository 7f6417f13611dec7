/*
 * Turns typed start and end dates into a TDateRange and probes whether a file can be created.
 * CheckDates has to accept the texts before Range is used.
 */
#include "store/backuptransfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/clock.h"

namespace tarnel {

TBackupTransfer TBackupTransfer::Initial(std::vector<std::string> names, const IClock& clock) {
    TBackupTransfer t;
    t.names = std::move(names);
    t.start = TDateRange::FormatDay(TDay{1, 1, TDateRange::kFirstYear});
    time_t now = static_cast<time_t>(clock.Now());
    struct tm tm {};
    localtime_r(&now, &tm);
    // The month counts from 0 and the year from 1900: 2, 5 and 124 give 5 March 2024.
    t.end = TDateRange::FormatDay(TDay{tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900});
    return t;
}

bool TBackupTransfer::CheckDates() {
    if (allLetters) return true;
    auto s = TDateRange::ParseDay(start);
    auto e = TDateRange::ParseDay(end);
    if (!s || !e || !TDateRange::FromDays(*s, *e)) return false;
    // Written only after both dates and their range pass, so refused texts stay as typed.
    start = TDateRange::FormatDay(*s);
    end = TDateRange::FormatDay(*e);
    return true;
}

TDateRange TBackupTransfer::Range() const {
    if (allLetters) return TDateRange();
    auto range = TDateRange::FromTexts(start, end);
    return range ? *range : TDateRange();
}

int TestCreateFile(const std::string& path) {
    // O_EXCL refuses an existing file, so the unlink below removes only what this call made.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(path.c_str());
    return 0;
}

}  // namespace tarnel
