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

bool TBackupWriter::SurveyFolder(const TBackupFolder& folder, const TDateRange& range,
                                 Source source) {
    if (source == Source::Walk)
        return TBackupSurvey::Walk(refs_, folder.file->Path(), range, found_, pump_);
    for (size_t i = 0; i < folder.file->Count(); ++i) {
        const TLetterHandle& h = folder.file->HandleAt(i);
        if (range.Contains(h.Date())) found_.Count(refs_, h.Date(), h.ServiceId());
    }
    return true;
}

void TBackupWriter::Survey(const std::vector<TBackupFolder>& folders, const TDateRange& range,
                           std::vector<Source>& sources) {
    found_ = {};
    for (size_t i = 0; i < folders.size(); ++i) {
        if (SurveyFolder(folders[i], range, sources[i])) continue;
        List(*folders[i].file);
        if (SurveyFolder(folders[i], range, sources[i])) continue;
        sources[i] = Source::Handles;
        SurveyFolder(folders[i], range, sources[i]);
    }
}

TBackupWriter::Result TBackupWriter::NoLetters() {
    if (box_)
        ShowResourceMessage(*box_, StringId::NothingToBackup, StringId::BackupFailedCaption,
                            MB::IconExclamation);
    return Result::NoLetters;
}

TBackupWriter::Result TBackupWriter::Write(const std::string& path,
                                           const std::vector<TBackupFolder>& folders,
                                           const TDateRange& range) {
    std::vector<Source> sources(folders.size(), Source::Walk);
    bool surveyed = false;
    {
        // Usually every folder's file walks whole: its letters are written while they are counted.
        TBackupSurvey survey(refs_);
        std::vector<std::string> paths;
        for (const TBackupFolder& f : folders)
            paths.push_back(f.file->Path());
        size_t irregular = 0;
        if (survey.Start(std::move(paths), range)) {
            switch (WriteFile(path, folders, range, sources, irregular, &survey)) {
                case Outcome::Written:
                    return Result::Written;
                case Outcome::WriteFailed:
                    return Result::WriteFailed;
                case Outcome::NoLetters:
                    return NoLetters();
                case Outcome::Again:
                    surveyed = true;
                    break;
                case Outcome::Irregular:
                    break;
            }
        }
    }
    for (;;) {
        if (!surveyed) Survey(folders, range, sources);
        surveyed = false;
        if (found_.letters == 0) return NoLetters();
        size_t irregular = 0;
        switch (WriteFile(path, folders, range, sources, irregular, nullptr)) {
            case Outcome::Written:
                return Result::Written;
            case Outcome::WriteFailed:
                return Result::WriteFailed;
            case Outcome::NoLetters:
            case Outcome::Again:
                return Result::WriteFailed;  // not without a survey
            case Outcome::Irregular:
                // A record the measuring took and the reading could not: the folder is listed,
                // and its letters come from its handles; the file is begun again.
                List(*folders[irregular].file);
                sources[irregular] = Source::Handles;
                break;
        }
    }
}

void TBackupWriter::WriteHead(TBinOut& os, const std::vector<TBackupFolder>& folders,
                              const TBackupSurvey::TFound& found) {
    auto section = [&](const char* name, auto&& body) {
        const size_t at = os.Size();
        os.WriteLong(0);
        os.WriteLongString(name);
        body();
        os.PatchLong(at, static_cast<uint32_t>(os.Size()));
    };
    os.WriteLong(kBackupSignature);
    section(kFolderListSection, [&] {
        std::vector<std::string> names;
        for (const TBackupFolder& f : folders)
            names.push_back(f.name);
        WriteNames(os, names);
    });
    section(kDateRangeSection, [&] {
        os.WriteLong(found.earliest);
        os.WriteLong(found.latest);
    });
    section(kServiceListSection, [&] { WriteNames(os, found.services); });
}

TBackupWriter::Outcome TBackupWriter::WriteFile(const std::string& path,
                                                const std::vector<TBackupFolder>& folders,
                                                const TDateRange& range,
                                                const std::vector<Source>& sources,
                                                size_t& irregular, TBackupSurvey* survey) {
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
    // Under a survey the header is guessed: the services of the folders' first letters, no dates.
    if (survey) {
        found_ = {};
        found_.services = survey->Sampled();
    }
    WriteHead(os, folders, found_);
    const size_t headSize = os.Size();
    if (survey) found_ = {};
    // What the survey found, once it is done (`wait`: when it is not yet); Written to go on.
    auto take = [&](bool wait) {
        if (!survey || (!wait && !survey->Done())) return Outcome::Written;
        const bool whole = survey->Finish(found_);
        survey = nullptr;
        if (!whole) return Outcome::Irregular;
        if (found_.letters == 0) return Outcome::NoLetters;
        TBinOut head;
        WriteHead(head, folders, found_);
        return head.Size() == headSize ? Outcome::Written : Outcome::Again;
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
    // Most records are copied across with their service moved; the rest are read as letters.
    TRecordRecast recast(refs_);
    TLetter built;
    for (size_t i = 0; i < folders.size() && !file.Error(); ++i) {
        const TBackupFolder& f = folders[i];
        size_t at = begin(kMailFolderSection);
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
                    if (os.Size() >= kFlushBytes) {
                        flush(false);
                        if (Outcome o = take(false); o != Outcome::Written) return o;
                    }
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
    if (Outcome o = take(true); o != Outcome::Written) return o;
    flush(true);
    if (!file.Error()) {
        TBinOut head;
        WriteHead(head, folders, found_);
        file.Patch(0, head.Bytes().data(), head.Size());
    }
    if (int err = file.Commit()) {
        if (box_) ShowFileError(*box_, FileErrorFromErrno(err), path);
        return Outcome::WriteFailed;
    }
    return Outcome::Written;
}

}  // namespace tarnel
