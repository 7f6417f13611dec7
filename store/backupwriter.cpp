#include "store/backupwriter.h"

#include <algorithm>

#include "platform/messagebox.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/mailrefs.h"
#include "store/backupreader.h"
#include "store/letterfile.h"

namespace tarnel {
namespace {

// Opens a section with a placeholder offset; returns where to patch it.
size_t BeginSection(TBinOut& os, const char* name) {
    size_t at = os.Size();
    os.WriteLong(0);
    os.WriteLongString(name);
    return at;
}

void EndSection(TBinOut& os, size_t at) {
    os.PatchLong(at, static_cast<uint32_t>(os.Size()));
}

void WriteNames(TBinOut& os, const std::vector<std::string>& names) {
    os.WriteWord(static_cast<uint16_t>(names.size()));
    for (const auto& n : names)
        os.WriteLongString(n);
}

}  // namespace

TBackupWriter::Result TBackupWriter::Write(const std::string& path,
                                           const std::vector<TBackupFolder>& folders,
                                           const TDateRange& range) {
    letters_ = 0;
    earliest_ = latest_ = 0;
    services_.clear();
    // First the bookkeeping, from the handles alone.
    for (const TBackupFolder& f : folders) {
        for (size_t i = 0; i < f.file->Count(); ++i) {
            const TLetterHandle& h = f.file->HandleAt(i);
            if (!range.Contains(h.Date())) continue;
            earliest_ = letters_ == 0 ? h.Date() : std::min(earliest_, h.Date());
            latest_ = letters_ == 0 ? h.Date() : std::max(latest_, h.Date());
            ++letters_;
            const TInfoServ* s = refs_.postOffice && h.ServiceId() != kNoId
                                     ? refs_.postOffice->FindById(h.ServiceId())
                                     : nullptr;
            if (s && std::find(services_.begin(), services_.end(), s->Name()) == services_.end())
                services_.push_back(s->Name());
        }
    }
    if (letters_ == 0) {
        if (box_)
            ShowResourceMessage(*box_, kNothingToBackup, kBackupFailedCaption, MB::IconExclamation);
        return Result::NoLetters;
    }

    TBinOut os;
    os.WriteLong(kBackupSignature);
    size_t at = BeginSection(os, kFolderListSection);
    std::vector<std::string> names;
    for (const TBackupFolder& f : folders)
        names.push_back(f.name);
    WriteNames(os, names);
    EndSection(os, at);
    at = BeginSection(os, kDateRangeSection);
    os.WriteLong(earliest_);
    os.WriteLong(latest_);
    EndSection(os, at);
    at = BeginSection(os, kServiceListSection);
    WriteNames(os, services_);
    EndSection(os, at);
    for (const TBackupFolder& f : folders) {
        at = BeginSection(os, kMailFolderSection);
        os.WriteLongString(f.name);
        f.file->ForEach([&](size_t, TLetter& letter) {
            if (range.Contains(letter.Date())) {
                os.WriteLong(kBackupLetterMarker);
                letter.WriteBackup(os);
            }
            if (pump_) pump_();
            return true;
        });
        os.WriteLong(kBackupFolderEnd);
        EndSection(os, at);
    }
    int err = os.SaveAtomically(path);
    if (err) {
        if (box_) ShowFileError(*box_, FileErrorFromErrno(err), path);
        return Result::WriteFailed;
    }
    return Result::Written;
}

}  // namespace tarnel
