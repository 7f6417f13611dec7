// Writing a backup file (".mmb"; layout in store/backupreader.h).
//
// The letters of the chosen folders whose dates lie in the range (every letter without a limit)
// are written in one pass: the signature, "FolderList", "DateRange" with the earliest and latest
// date written, "ServiceList" with each service the letters use once, then one "MailFolder" per
// folder. Each section's offset is written as a placeholder and patched once the section is
// complete.
//
// When no letter falls in the range, message 75 "Your date range contains no letters to
// backup." (caption 76 "Backup Failed:") is shown and nothing is written. The file is written
// whole through a temporary file that is renamed over the target, so a failed backup leaves the
// file that was there before intact (the failure is shown with the file-error box). The folders
// are only read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/daterange.h"

namespace tarnel {

class IMessageBox;
class TLetterFile;
class TMailRefs;

struct TBackupFolder {
    std::string name;
    TLetterFile* file;  // the folder's letter file, read (ReadAll) already
};

class TBackupWriter {
  public:
    enum class Result { Written, NoLetters, WriteFailed };

    // `refs` and `box` (may be null) must outlive the writer.
    TBackupWriter(const TMailRefs& refs, IMessageBox* box) : refs_(refs), box_(box) {}
    // Called between letters.
    void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }

    Result Write(const std::string& path, const std::vector<TBackupFolder>& folders,
                 const TDateRange& range);

    // What the last Write found.
    size_t Letters() const { return letters_; }
    uint32_t Earliest() const { return earliest_; }
    uint32_t Latest() const { return latest_; }
    const std::vector<std::string>& Services() const { return services_; }

  private:
    const TMailRefs& refs_;
    IMessageBox* box_;
    std::function<void()> pump_;
    size_t letters_ = 0;
    uint32_t earliest_ = 0;
    uint32_t latest_ = 0;
    std::vector<std::string> services_;
};

}  // namespace tarnel
