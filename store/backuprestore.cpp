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
    void Added(int index) {
        TLetterHandle& h = file_.HandleAt(static_cast<size_t>(index));
        TLetter* l = file_.Load(h);
        if (l) held_.emplace(Key(*l), &h);
        if (l) file_.Release(h);
    }

  private:
    static std::pair<uint32_t, size_t> Key(const TLetter& l) { return {l.Date(), l.Hash()}; }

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
        TBinIn in = reader.Content(s);
        std::optional<std::string> name = in.ReadLongString();
        if (!in.Good()) continue;
        auto it = std::find(remaining.begin(), remaining.end(), name.value_or(""));
        if (it == remaining.end()) continue;
        remaining.erase(it);
        TLetterFile* file = folders.FindFolder(name.value_or(""));
        if (!file) {
            file = folders.CreateFolder(name.value_or(""));
            if (!file) {
                if (box_)
                    ShowResourceMessage(*box_, StringId::NoMoreFolders,
                                        StringId::CreateErrorCaption,
                                        MB::OkCancel | MB::IconExclamation);
                return Result::NoFreeSlot;
            }
            report_.created.push_back(name.value_or(""));
        }
        THeldLetters held(*file);
        // One flush for the folder's letters rather than one per letter; the file stays open.
        bool opened = file->Open();
        file->BeginDeferredSync();
        while (in.Good() && in.ReadLong() == kBackupLetterMarker && in.Good()) {
            auto letter = std::make_unique<TLetter>();
            letter->ReadBackup(in, refs_, nullptr);
            if (!in.Good()) {
                // Its length is unknown, so nothing after it in this section can be found.
                ++report_.damaged;
                if (box_)
                    ShowResourceMessage(*box_, CorruptMessageOf(LetterForm::Backup),
                                        StringId::WarningCaption, MB::IconExclamation);
                break;
            }
            if (!range.Contains(letter->Date())) {
                ++report_.outside;
            } else if (held.Holds(*letter)) {
                ++report_.held;
            } else {
                int index = folders.AddLetter(*file, letter);
                if (index >= 0) {
                    ++report_.added;
                    held.Added(index);
                }
            }
            if (pump_) pump_();
        }
        file->EndDeferredSync();
        if (opened) file->Close();
    }
    // A chain that broke hides every section after the break.
    if (reader.Damaged()) ++report_.damaged;
    report_.missing = remaining;
    if (!remaining.empty() && box_) box_->Beep(BeepKind::Simple);
    return Result::Done;
}

}  // namespace tarnel
