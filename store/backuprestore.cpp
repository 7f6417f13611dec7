#include "store/backuprestore.h"

#include <algorithm>
#include <map>

#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/mailrefs.h"
#include "store/backupreader.h"
#include "store/letterfile.h"
#include "store/restorefolders.h"

namespace tarnel {
namespace {

// The letters a folder holds, by date and text hash, to tell quickly whether it holds a letter.
class THeldLetters {
  public:
    explicit THeldLetters(TLetterFile& file) : file_(file) {
        file.ForEach([&](size_t i, TLetter& l) {
            held_.emplace(Key(l), &file.HandleAt(i));
            return true;
        });
    }
    bool Holds(const TLetter& letter) {
        auto [from, to] = held_.equal_range(Key(letter));
        for (auto it = from; it != to; ++it) {
            TLetter* other = file_.Load(*it->second);
            bool same = other && *other == letter;
            if (other) file_.Release(*it->second);
            if (same) return true;
        }
        return false;
    }
    // `key`: the letter's, taken before it was added (the file consumes it).
    void Added(int index, std::pair<uint32_t, size_t> key) {
        held_.emplace(key, &file_.HandleAt(static_cast<size_t>(index)));
    }
    static std::pair<uint32_t, size_t> Key(const TLetter& l) { return {l.Date(), l.Hash()}; }

  private:
    TLetterFile& file_;
    std::multimap<std::pair<uint32_t, size_t>, TLetterHandle*> held_;
};

}  // namespace

int IRestoreFolders::AddLetter(TLetterFile& folder, std::unique_ptr<TLetter>& letter) {
    return folder.Add(letter);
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
    if (!services) {
        if (box_)
            ShowResourceMessage(*box_, StringId::NotABackup, StringId::ErrorCaption,
                                MB::IconExclamation);
        return Result::NotABackup;
    }
    bool unknown = std::any_of(services->begin(), services->end(), [&](const std::string& s) {
        return !refs_.postOffice || !refs_.postOffice->FindByName(s);
    });
    if (unknown && box_ &&
        ShowResourceMessage(*box_, StringId::UnknownServices, StringId::WarningCaption,
                            MB::OkCancel | MB::IconExclamation) == MsgResult::Cancel)
        return Result::Cancelled;

    std::vector<std::string> remaining = selected;
    reader.Rewind();
    TBackupReader::TSection s;
    while (!remaining.empty() && reader.NextSection(s)) {
        if (s.name != kMailFolderSection) continue;
        size_t pos = 0;
        std::optional<std::string> name = reader.FolderName(s, pos);
        if (!name) continue;
        auto it = std::find(remaining.begin(), remaining.end(), *name);
        if (it == remaining.end()) continue;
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
        THeldLetters held(*file);
        // One flush for the folder's letters rather than one per letter; the file stays open.
        bool opened = file->Open();
        file->BeginDeferredSync();
        std::unique_ptr<TLetter> letter;
        TBackupReader::Next next;
        while ((next = reader.NextLetter(s, pos, refs_, letter)) == TBackupReader::Next::Letter) {
            if (!range.Contains(letter->Date())) {
                ++report_.outside;
            } else if (held.Holds(*letter)) {
                ++report_.held;
            } else {
                auto key = THeldLetters::Key(*letter);
                int index = folders.AddLetter(*file, letter);
                if (index >= 0) {
                    ++report_.added;
                    held.Added(index, key);
                } else {
                    ++report_.failed;
                }
            }
            if (pump_) pump_();
        }
        if (next == TBackupReader::Next::Damaged) {
            ++report_.damaged;
            if (box_)
                ShowResourceMessage(*box_, CorruptMessageOf(LetterForm::Backup),
                                    StringId::WarningCaption, MB::IconExclamation);
        }
        // The letters count as restored only once they are on disk.
        if (!file->EndDeferredSync()) {
            report_.failed += report_.added - addedBefore;
            report_.added = addedBefore;
        }
        if (opened) file->Close();
    }
    // A chain that broke hides every section after the break.
    if (reader.Damaged()) ++report_.damaged;
    report_.missing = remaining;
    if (!remaining.empty() && box_) box_->Beep(BeepKind::Simple);
    return Result::Done;
}

}  // namespace tarnel
