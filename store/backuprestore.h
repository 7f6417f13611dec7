// Restoring letters from a backup file into folders of the same names.
//
// The file must open (else the file-error box), carry the signature and a "ServiceList" (else
// message 47 "Selected File is not a Backup File", caption "Error:"). When the list names a
// service the post office does not have, message 48 asks first (OK goes on, Cancel restores
// nothing). Then every "MailFolder" section of a selected folder is restored: a folder that does
// not exist is created in the first free slot (none free: message 71, and the restore stops);
// each letter whose date is in the range and which the folder does not already hold (equal date,
// addresses, subject and text) is added. A letter that cannot be read ends its folder's section
// (message 94 "Backup File is Corrupt"); the walk goes on with the next section. Restoring the
// same file twice adds nothing the second time. When the file ends while selected folders were
// not found, the program beeps.
//
// The file is read a record at a time. Where the folder takes records (a batch nobody shows) and
// a letter's digest is not among the folder's, its record goes in recast to folder form
// (store/recordrecast.h) without the letter being built; every other letter is built and checked
// whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "store/daterange.h"

namespace tarnel {

class IMessageBox;
class IRestoreFolders;
class TMailRefs;

class TBackupRestore {
  public:
    enum class Result { Done, OpenFailed, NotABackup, Cancelled, NoFreeSlot };

    struct Report {
        size_t added = 0;                  // letters added
        size_t held = 0;                   // letters the folder already held
        size_t outside = 0;                // letters outside the range
        size_t failed = 0;                 // letters that could not be stored (shown)
        size_t damaged = 0;                // sections cut short by an unreadable letter or a
                                           // broken section chain
        std::vector<std::string> created;  // folders made for the restore
        std::vector<std::string> missing;  // selected folders the file did not have
    };

    // `refs` and `box` (may be null) must outlive the object.
    TBackupRestore(const TMailRefs& refs, IMessageBox* box) : refs_(refs), box_(box) {}
    void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }

    Result Run(const std::string& path, const std::vector<std::string>& selected,
               const TDateRange& range, IRestoreFolders& folders);
    const Report& LastReport() const { return report_; }

  private:
    const TMailRefs& refs_;
    IMessageBox* box_;
    std::function<void()> pump_;
    Report report_;
};

}  // namespace tarnel
