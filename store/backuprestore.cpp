/*
 * Copies the letters of selected folders from a backup file into letter files. Run checks the file
 * and its services, then walks the sections once, striking each folder found from the list of
 * wanted names. Each folder is one batch: BeginLetters, the additions, then EndLetters, which
 * decides whether they count. A record goes in recast when the folder takes records, the recast
 * works and its digest is new; otherwise a TLetter is built and compared. The IRestoreFolders
 * defaults pass these steps straight to the letter file.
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
#include "store/recordrecast.h"
#include "store/restorefolders.h"

namespace tarnel {

void IRestoreFolders::ListFolder(TLetterFile& folder) {
    folder.ReadAll();
}

bool IRestoreFolders::BeginLetters(TLetterFile& folder) {
    return folder.BeginAppends();
}

// Offset 0 means nothing was stored, which includes a null letter. The letter is released only
// after a successful append; on failure the caller still owns it.
uint32_t IRestoreFolders::AddLetter(TLetterFile& folder, std::unique_ptr<TLetter>& letter) {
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

uint32_t IRestoreFolders::AddRecord(TLetterFile& folder, const uint8_t* record, size_t size) {
    return folder.AppendOnlyRecord(record, size);
}

TBackupRestore::Result TBackupRestore::Run(const std::string& path,
                                           const std::vector<std::string>& selected,
                                           const TDateRange& range, IRestoreFolders& folders) {
    // Cleared before the first check, so LastReport never shows counts from an earlier run.
    report_ = Report();
    TBackupReader reader;
    if (!reader.Open(path)) {
        if (box_) ShowFileError(*box_, FileErrorFromErrno(reader.OpenError()), path);
        return Result::OpenFailed;
    }
    std::optional<TBackupReader::TSection> serviceSection;
    // A missing signature, a missing section and an unreadable list all leave services empty and
    // end in the same NotABackup result.
    if (reader.HasSignature()) serviceSection = reader.Find(kServiceListSection);
    std::optional<std::vector<std::string>> services;
    if (serviceSection) services = reader.NameList(*serviceSection);
    if (!services) {
        if (box_)
            ShowResourceMessage(*box_, StringId::NotABackup, StringId::ErrorCaption,
                                MB::IconExclamation);
        return Result::NotABackup;
    }
    // Without a post office every listed name is unknown. An empty list asks nothing, and without
    // a box the restore goes on as if OK had been chosen.
    bool unknown = std::any_of(services->begin(), services->end(), [&](const std::string& s) {
        return !refs_.postOffice || !refs_.postOffice->FindByName(s);
    });
    if (unknown && box_ &&
        ShowResourceMessage(*box_, StringId::UnknownServices, StringId::WarningCaption,
                            MB::OkCancel | MB::IconExclamation) == MsgResult::Cancel)
        return Result::Cancelled;

    std::vector<std::string> remaining = selected;
    TRecordRecast recast(refs_);
    TBinOut recastBytes;
    // Find left the walk behind the service list, and folder sections may stand before it.
    reader.Rewind();
    TBackupReader::TSection s;
    while (!remaining.empty() && reader.NextSection(s)) {
        if (s.name != kMailFolderSection) continue;
        size_t pos = 0;
        std::optional<std::string> name = reader.FolderName(s, pos);
        if (!name) continue;
        auto it = std::find(remaining.begin(), remaining.end(), *name);
        if (it == remaining.end()) continue;
        // Struck off at the first match, so a second section of the same name is skipped unless
        // the name was selected twice. What is left at the end is reported as missing.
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
        // Asked only after BeginLetters, because the default answer is whether a batch is open.
        const bool records = folders.TakesRecords(*file);
        // Most letters go into the folder as their records recast; the rest are built.
        auto stored = [&](uint32_t offset, uint32_t digest) {
            if (offset) {
                ++report_.added;
                // Recording each addition lets a later copy of the same letter in this backup be
                // checked against it.
                held.Added(digest, offset);
            } else {
                ++report_.failed;
            }
        };
        TBackupReader::TRecord rec;
        TBackupReader::Next next;
        while ((next = reader.NextRecord(s, pos, rec)) == TBackupReader::Next::Letter) {
            // Runs for every record, including those outside the range, so a long stretch of
            // skipped letters still pumps.
            if (pump_) pump_();
            // The date comes from the record scan, so a letter outside the range is neither recast
            // nor built.
            if (!range.Contains(rec.date)) {
                ++report_.outside;
                continue;
            }
            TRecordRecast::TParts parts;
            recastBytes.Clear();
            if (records && recast.BackupToFolder(rec.data, rec.size, recastBytes, parts)) {
                const uint32_t digest = THeldLetters::Digest(parts.date, parts.subject, parts.text);
                // A digest not among those held proves the letter is new. A matching one proves
                // nothing, since different letters can share a digest, so the letter is then built
                // and compared whole.
                if (!held.MayHold(digest)) {
                    stored(folders.AddRecord(*file, recastBytes.Bytes().data(), recastBytes.Size()),
                           digest);
                    continue;
                }
            }
            auto letter = std::make_unique<TLetter>();
            TBinIn in(rec.data, rec.size);
            letter->ReadBackup(in, refs_, nullptr);
            if (!in.Good()) {
                // Joins the path of a record the reader itself found damaged: one count and one
                // message after the loop, and the letters already added are still committed.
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
        if (next == TBackupReader::Next::Damaged) {
            ++report_.damaged;
            if (box_)
                ShowResourceMessage(*box_, CorruptMessageOf(LetterForm::Backup),
                                    StringId::WarningCaption, MB::IconExclamation);
        }
        // The letters count as restored only once they are on disk.
        if (!folders.EndLetters(*file)) {
            // If added stood at 12 before this folder and is 20 now, a failed commit moves those 8
            // to failed and puts added back to 12.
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
