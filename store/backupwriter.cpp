#include "store/backupwriter.h"

#include <algorithm>

#include "platform/atomicwriter.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/mailrefs.h"
#include "store/backupreader.h"
#include "store/letterfile.h"

namespace tarnel {
namespace {

constexpr size_t kFlushBytes = 256 * 1024;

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
            ShowResourceMessage(*box_, StringId::NothingToBackup, StringId::BackupFailedCaption,
                                MB::IconExclamation);
        return Result::NoLetters;
    }

    // The file is streamed through a buffer of a few hundred KiB, so that memory does not grow
    // with the number of letters; section offsets are patched in the buffer or in the file.
    TAtomicWriter file(path);
    file.Open();
    TBinOut os;
    size_t flushed = 0;
    auto flush = [&] {
        file.Append(os.Bytes().data(), os.Size());
        flushed += os.Size();
        os = TBinOut();
    };
    auto begin = [&](const char* name) {
        size_t at = flushed + os.Size();
        os.WriteLong(0);
        os.WriteLongString(name);
        return at;
    };
    auto end = [&](size_t at) {
        uint32_t next = static_cast<uint32_t>(flushed + os.Size());
        if (at >= flushed) {
            os.PatchLong(at - flushed, next);
        } else {
            const uint8_t le[4] = {uint8_t(next), uint8_t(next >> 8), uint8_t(next >> 16),
                                   uint8_t(next >> 24)};
            file.Patch(at, le, sizeof le);
        }
    };
    os.WriteLong(kBackupSignature);
    size_t at = begin(kFolderListSection);
    std::vector<std::string> names;
    for (const TBackupFolder& f : folders)
        names.push_back(f.name);
    WriteNames(os, names);
    end(at);
    at = begin(kDateRangeSection);
    os.WriteLong(earliest_);
    os.WriteLong(latest_);
    end(at);
    at = begin(kServiceListSection);
    WriteNames(os, services_);
    end(at);
    for (const TBackupFolder& f : folders) {
        at = begin(kMailFolderSection);
        os.WriteLongString(f.name);
        f.file->ForEach([&](size_t, TLetter& letter) {
            if (range.Contains(letter.Date())) {
                os.WriteLong(kBackupLetterMarker);
                letter.WriteBackup(os);
                if (os.Size() >= kFlushBytes) flush();
            }
            if (pump_) pump_();
            return !file.Error();
        });
        os.WriteLong(kBackupFolderEnd);
        end(at);
    }
    flush();
    if (int err = file.Commit()) {
        if (box_) ShowFileError(*box_, FileErrorFromErrno(err), path);
        return Result::WriteFailed;
    }
    return Result::Written;
}

}  // namespace tarnel
