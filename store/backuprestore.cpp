/*
 * Restores the selected folders of a backup file through IRestoreFolders and counts in report_
 * what became of their letters. Run first checks the file and its service list, and touches no
 * folder until that is settled. It then walks the chain once, taking letters in small batches:
 * each goes in as a recast record where that works, and is otherwise built as a TLetter and
 * compared with the letters the folder holds. BeginLetters and EndLetters bracket the additions to
 * one folder, and EndLetters decides whether they count.
 */
#include "store/backuprestore.h"

#include <algorithm>

#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/mailrefs.h"
#include "store/backupreader.h"
#include "store/heldletters.h"
#include "store/letter.h"
#include "store/letterfile.h"
#include "store/recordpieces.h"
#include "store/recordrecast.h"
#include "store/restorefolders.h"

namespace tarnel {

void IRestoreFolders::ListFolder(TLetterFile& folder) {
    folder.ReadAll();
}

bool IRestoreFolders::BeginLetters(TLetterFile& folder) {
    return folder.BeginAppends();
}

uint32_t IRestoreFolders::AddLetter(TLetterFile& folder, std::unique_ptr<TLetter>& letter) {
    // Offset 0 stands for failure, also for a null letter. The letter is released only after a
    // successful append, so on failure the caller still owns it.
    uint32_t offset = letter ? folder.AppendOnly(*letter) : 0;
    if (offset) letter.reset();
    return offset;
}

bool IRestoreFolders::EndLetters(TLetterFile& folder) {
    return folder.EndAppends();
}

bool IRestoreFolders::TakesRecords(TLetterFile& folder) {
    return folder.InAppends();
}

uint32_t IRestoreFolders::AddRecord(TLetterFile& folder, const TRecordPieces& record) {
    return folder.AppendOnlyRecord(record);
}

TBackupRestore::Result TBackupRestore::Run(const std::string& path,
                                           const std::vector<std::string>& selected,
                                           const TDateRange& range, IRestoreFolders& folders) {
    report_ = Report();
    TBackupReader reader;
    if (!reader.Open(path)) {
        if (box_) ShowFileError(*box_, FileErrorFromErrno(reader.OpenError()), path);
        return Result::OpenFailed;
    }
    std::optional<TBackupReader::TSection> serviceSection;
    if (reader.HasSignature()) serviceSection = reader.Find(kServiceListSection);
    std::optional<std::vector<std::string>> services;
    if (serviceSection) services = reader.NameList(*serviceSection);
    // A wrong signature, no service list and a list that does not read all arrive here as an empty
    // optional, so one test covers the three.
    if (!services) {
        if (box_)
            ShowResourceMessage(*box_, StringId::NotABackup, StringId::ErrorCaption,
                                MB::IconExclamation);
        return Result::NotABackup;
    }
    // Without a post office every listed service counts as unknown; an empty list has none unknown
    // and raises no question.
    bool unknown = std::any_of(services->begin(), services->end(), [&](const std::string& s) {
        return !refs_.postOffice || !refs_.postOffice->FindByName(s);
    });
    if (unknown && box_ &&
        ShowResourceMessage(*box_, StringId::UnknownServices, StringId::WarningCaption,
                            MB::OkCancel | MB::IconExclamation) == MsgResult::Cancel)
        return Result::Cancelled;

    std::vector<std::string> remaining = selected;
    TRecordRecast recast(refs_);
    // Find left the chain position behind the service list, so folders stored before it would be
    // passed over without this.
    reader.Rewind();
    TBackupReader::TSection s;
    while (!remaining.empty() && reader.NextSection(s)) {
        if (s.name != kMailFolderSection) continue;
        size_t pos = 0;
        std::optional<std::string> name = reader.FolderName(s, pos);
        if (!name) continue;
        auto it = std::find(remaining.begin(), remaining.end(), *name);
        if (it == remaining.end()) continue;
        // Each selected name is used up by the first section that matches it, so a second section
        // of that name is skipped. Names still here at the end are reported as missing.
        remaining.erase(it);
        TLetterFile* file = folders.FindFolder(*name);
        if (!file) {
            file = folders.CreateFolder(*name);
            if (!file) {
                if (box_)
                    ShowResourceMessage(*box_, StringId::NoMoreFolders,
                                        StringId::CreateErrorCaption,
                                        MB::OkCancel | MB::IconExclamation);
                return Result::NoFreeSlot;
            }
            report_.created.push_back(*name);
        }
        const size_t addedBefore = report_.added;
        THeldLetters held(*file, refs_, [&](TLetterFile& f) { folders.ListFolder(f); });
        folders.BeginLetters(*file);
        // Asked after BeginLetters, because the answer given above is whether appends are open. If
        // it is false, every letter in the date range is built and goes through AddLetter.
        const bool records = folders.TakesRecords(*file);
        // Most letters go into the folder as their records recast; the rest are built.
        auto stored = [&](uint32_t offset, uint32_t digest) {
            if (offset) {
                ++report_.added;
                // Recording each stored letter lets a later copy of it in the same section be
                // found as already held.
                held.Added(digest, offset);
            } else {
                ++report_.failed;
            }
        };
        // Records come a few at a time, their digests taken first, so that the lines of the
        // table that each is looked up in are on their way while the ones before it are stored.
        constexpr size_t kAhead = 8;
        TBackupReader::TRecord recs[kAhead];
        TRecordPieces pieces[kAhead];
        struct TAhead {
            bool recast;
            uint32_t digest;
        } ahead[kAhead];
        TBackupReader::Next next = TBackupReader::Next::End;
        size_t n = 0;
        while (next != TBackupReader::Next::Damaged &&
               (n = reader.NextRecords(s, pos, recs, kAhead, next)) > 0) {
            for (size_t i = 0; i < n; ++i) {
                TRecordRecast::TParts parts;
                // The digest is set only when all three conditions hold, so the loop below must
                // test recast before it uses the digest.
                ahead[i].recast =
                    records && range.Contains(recs[i].date) &&
                    recast.BackupToFolder(recs[i].data, recs[i].scan, pieces[i], parts);
                if (!ahead[i].recast) continue;
                ahead[i].digest = THeldLetters::Digest(parts.date, parts.subject, parts.text);
                held.Prefetch(ahead[i].digest);
            }
            for (size_t i = 0; i < n; ++i) {
                const TBackupReader::TRecord& rec = recs[i];
                if (pump_) pump_();
                if (!range.Contains(rec.date)) {
                    ++report_.outside;
                    continue;
                }
                // A digest that is not in the table settles that the letter is new, and the record
                // is stored without building it. A possible match proves nothing yet, so the
                // letter is built and Holds compares it.
                if (ahead[i].recast && !held.MayHold(ahead[i].digest)) {
                    stored(folders.AddRecord(*file, pieces[i]), ahead[i].digest);
                    continue;
                }
                auto letter = std::make_unique<TLetter>();
                TBinIn in(rec.data, rec.size);
                letter->ReadBackup(in, refs_, nullptr);
                if (!in.Good()) {
                    // Ends the outer loop too, since its condition is tested before NextRecords
                    // can overwrite next. Letters later in this batch are neither stored nor
                    // counted.
                    next = TBackupReader::Next::Damaged;
                    break;
                }
                if (held.Holds(*letter)) {
                    ++report_.held;
                    continue;
                }
                // Taken before AddLetter, which empties the pointer when it succeeds.
                const uint32_t digest = THeldLetters::Digest(*letter);
                stored(folders.AddLetter(*file, letter), digest);
            }
        }
        // Damage inside a folder ends that folder only; the chain already knows where the next
        // section starts, so the walk goes on.
        if (next == TBackupReader::Next::Damaged) {
            ++report_.damaged;
            if (box_)
                ShowResourceMessage(*box_, CorruptMessageOf(LetterForm::Backup),
                                    StringId::WarningCaption, MB::IconExclamation);
        }
        // The letters count as restored only once they are on disk.
        if (!folders.EndLetters(*file)) {
            // With 10 letters added before this folder and 14 now, a failed end moves 4 to failed
            // and sets added back to 10.
            report_.failed += report_.added - addedBefore;
            report_.added = addedBefore;
        }
    }
    // A chain that broke hides every section after the break.
    if (reader.Damaged()) ++report_.damaged;
    report_.missing = remaining;
    if (!remaining.empty() && box_) box_->Beep(BeepKind::Simple);
    return Result::Done;
}

}  // namespace tarnel
