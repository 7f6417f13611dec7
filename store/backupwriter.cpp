#include "store/backupwriter.h"

#include <algorithm>

#include "platform/atomicwriter.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/mailrefs.h"
#include "store/backupreader.h"
#include "store/letter.h"
#include "store/letterfile.h"
#include "store/letterwalk.h"
#include "store/recordrecast.h"

namespace tarnel {
namespace {

// Small enough to stay in the cache and to be taken once from memory the process already has:
// fresh pages cost more than the write calls a larger buffer saves.
constexpr size_t kFlushBytes = 64 * 1024;

void WriteNames(TBinOut& os, const std::vector<std::string>& names) {
    os.WriteWord(static_cast<uint16_t>(names.size()));
    for (const auto& n : names)
        os.WriteLongString(n);
}

}  // namespace

void TBackupWriter::List(TLetterFile& file) {
    if (list_)
        list_(file);
    else
        file.ReadAll();
}

void TBackupWriter::Count(uint32_t date, uint16_t serviceId) {
    earliest_ = letters_ == 0 ? date : std::min(earliest_, date);
    latest_ = letters_ == 0 ? date : std::max(latest_, date);
    ++letters_;
    const TInfoServ* s =
        refs_.postOffice && serviceId != kNoId ? refs_.postOffice->FindById(serviceId) : nullptr;
    if (s && std::find(services_.begin(), services_.end(), s->Name()) == services_.end())
        services_.push_back(s->Name());
}

bool TBackupWriter::SurveyFolder(const TBackupFolder& folder, const TDateRange& range,
                                 Source source) {
    if (source == Source::Handles) {
        for (size_t i = 0; i < folder.file->Count(); ++i) {
            const TLetterHandle& h = folder.file->HandleAt(i);
            if (range.Contains(h.Date())) Count(h.Date(), h.ServiceId());
        }
        return true;
    }
    TLetterWalk walk(folder.file->Path(), refs_);
    walk.Rewind();
    TLetterWalk::TFields f;
    TLetterWalk::Step step;
    while ((step = walk.Scan(f)) == TLetterWalk::Step::Letter) {
        if (range.Contains(f.date)) Count(f.date, f.serviceId);
        if (pump_) pump_();
    }
    return step == TLetterWalk::Step::End;
}

void TBackupWriter::Survey(const std::vector<TBackupFolder>& folders, const TDateRange& range,
                           std::vector<Source>& sources) {
    letters_ = written_ = 0;
    earliest_ = latest_ = 0;
    services_.clear();
    for (size_t i = 0; i < folders.size(); ++i) {
        const size_t letters = letters_, services = services_.size();
        const uint32_t earliest = earliest_, latest = latest_;
        auto undo = [&] {
            letters_ = letters;
            earliest_ = earliest;
            latest_ = latest;
            services_.resize(services);
        };
        if (SurveyFolder(folders[i], range, sources[i])) continue;
        undo();
        List(*folders[i].file);
        if (SurveyFolder(folders[i], range, sources[i])) continue;
        undo();
        sources[i] = Source::Handles;
        SurveyFolder(folders[i], range, sources[i]);
    }
}

TBackupWriter::Result TBackupWriter::Write(const std::string& path,
                                           const std::vector<TBackupFolder>& folders,
                                           const TDateRange& range) {
    std::vector<Source> sources(folders.size(), Source::Walk);
    for (;;) {
        Survey(folders, range, sources);
        if (letters_ == 0) {
            if (box_)
                ShowResourceMessage(*box_, StringId::NothingToBackup, StringId::BackupFailedCaption,
                                    MB::IconExclamation);
            return Result::NoLetters;
        }
        size_t irregular = 0;
        switch (WriteFile(path, folders, range, sources, irregular)) {
            case Outcome::Written:
                return Result::Written;
            case Outcome::WriteFailed:
                return Result::WriteFailed;
            case Outcome::Irregular:
                // A record the measuring took and the reading could not: the folder is listed,
                // and its letters come from its handles; the file is begun again.
                List(*folders[irregular].file);
                sources[irregular] = Source::Handles;
                break;
        }
    }
}

TBackupWriter::Outcome TBackupWriter::WriteFile(const std::string& path,
                                                const std::vector<TBackupFolder>& folders,
                                                const TDateRange& range,
                                                const std::vector<Source>& sources,
                                                size_t& irregular) {
    written_ = 0;
    // The file is streamed through a buffer of 64 KiB, so that memory does not grow
    // with the number of letters; section offsets are patched in the buffer or in the file.
    TAtomicWriter file(path);
    file.Open();
    TBinOut os;
    os.Extend(2 * kFlushBytes);
    os.Clear();
    size_t flushed = 0;
    // Whole blocks only until the end: a write that starts inside a page of the file's cache costs
    // the kernel small pages where an aligned one gets large ones.
    auto flush = [&](bool all) {
        const size_t n = all ? os.Size() : os.Size() / kFlushBytes * kFlushBytes;
        file.Append(os.Bytes().data(), n);
        flushed += n;
        os.DropFront(n);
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
    auto write = [&](const TLetter& letter) {
        if (range.Contains(letter.Date())) {
            os.WriteLong(kBackupLetterMarker);
            letter.WriteBackup(os);
            ++written_;
            if (os.Size() >= kFlushBytes) flush(false);
        }
        if (pump_) pump_();
        return !file.Error();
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
    // Most records are copied across with their service moved; the rest are read as letters.
    TRecordRecast recast(refs_);
    TLetter built;
    for (size_t i = 0; i < folders.size() && !file.Error(); ++i) {
        const TBackupFolder& f = folders[i];
        at = begin(kMailFolderSection);
        os.WriteLongString(f.name);
        if (sources[i] == Source::Handles) {
            f.file->ForEach([&](size_t, TLetter& letter) { return write(letter); });
        } else {
            TLetterWalk walk(f.file->Path(), refs_);
            walk.Rewind();
            TLetterWalk::TFields rec;
            TLetterWalk::Step step;
            while ((step = walk.Scan(rec)) == TLetterWalk::Step::Letter) {
                if (range.Contains(rec.date)) {
                    os.WriteLong(kBackupLetterMarker);
                    if (!recast.FolderToBackup(rec.record, rec.scan, os)) {
                        TBinIn in(rec.record, rec.length);
                        built.ReadFolder(in, refs_, nullptr);
                        if (!in.Good()) {
                            step = TLetterWalk::Step::Irregular;
                            break;
                        }
                        built.WriteBackup(os);
                    }
                    ++written_;
                    if (os.Size() >= kFlushBytes) flush(false);
                }
                if (pump_) pump_();
                if (file.Error()) break;
            }
            if (step == TLetterWalk::Step::Irregular) {
                irregular = i;
                return Outcome::Irregular;
            }
        }
        os.WriteLong(kBackupFolderEnd);
        end(at);
    }
    flush(true);
    if (int err = file.Commit()) {
        if (box_) ShowFileError(*box_, FileErrorFromErrno(err), path);
        return Outcome::WriteFailed;
    }
    return Outcome::Written;
}

}  // namespace tarnel
