// What the backup and restore dialogs and their commands pass between them: the folder names
// (on entry every candidate, on exit the chosen ones), the start and end dates as typed
// (month/day/year), "All Letters" or "Date Range", and the backup file's name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/daterange.h"

namespace tarnel {

class IClock;

struct TBackupTransfer {
    static constexpr size_t kDateChars = 16;
    static constexpr size_t kFileChars = 256;

    std::vector<std::string> names;
    std::string start;
    std::string end;
    bool allLetters = true;
    std::string file;

    // 1 January 1980 to today (local time), "All Letters", no file.
    static TBackupTransfer Initial(std::vector<std::string> names, const IClock& clock);

    // The date check: passes with "All Letters"; otherwise both dates must be accepted by
    // TDateRange, and are then written again as month/day/year with two-digit month and day.
    // False (nothing changed) for a refused range.
    bool CheckDates();
    // The range to back up or restore: no limit with "All Letters". Only after CheckDates.
    TDateRange Range() const;
};

// Whether a file can be made under `path`: it is created and removed again. 0, or the errno.
int TestCreateFile(const std::string& path);

}  // namespace tarnel
