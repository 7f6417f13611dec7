/*
 * Keeps the letters of one data directory, in the In Box, the Out Box, the folders and on the
 * desktop, and moves them between these places. Open takes the directory's lock, and the desk's
 * own moves and folder changes do nothing unless it is open. A move stores a copy at the target,
 * then removes the source, and takes the copy out again if that removal fails; observers are told
 * only once both steps are done. Boxes are read on demand through List, with listed_ recording
 * which. For bundles, the desk remembers its last add so that it can be taken back.
 */
#include "store/desk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/clock.h"
#include "store/deskobserver.h"
#include "store/letter.h"

namespace tarnel {

// Members are initialised in the order of their declaration, so directory_ has to be declared
// before the lock, the boxes, the folders and the desktop letters, which all build on it. The two
// fixed boxes are watched from here; a folder's box is watched when Folder makes it.
TDesk::TDesk(std::string dataDirectory, const TMailRefs& refs, IMessageBox* box,
             const IClock& clock)
    : directory_(std::move(dataDirectory)),
      refs_(refs),
      box_(box),
      clock_(clock),
      lock_(directory_),
      inBox_(kInBoxName, TLetterFile::PathIn(directory_, kInBoxFile), refs, box),
      outBox_(kOutBoxName, TLetterFile::PathIn(directory_, kOutBoxFile), refs, box),
      folders_(directory_, box),
      desktop_(TLetterFile::PathIn(directory_, "letters.dat"), refs, box) {
    Watch(inBox_);
    Watch(outBox_);
}

TDesk::~TDesk() = default;

// The lock comes before any loading, so a directory in use elsewhere is left unread. Only the
// folder list and the desktop letters are loaded here; the boxes wait for List.
TDesk::OpenResult TDesk::Open() {
    switch (lock_.Acquire()) {
        case TDataDirLock::Result::Acquired:
            break;
        case TDataDirLock::Result::InUse:
            return OpenResult::InUse;
        case TDataDirLock::Result::Unavailable:
            return OpenResult::Unavailable;
    }
    folders_.Load();
    desktop_.Load();
    return OpenResult::Opened;
}

void TDesk::AddObserver(IDeskObserver* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TDesk::RemoveObserver(IDeskObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

template <typename F>
void TDesk::Tell(F&& f) {
    // An observer may leave the list from inside its call.
    std::vector<IDeskObserver*> now = observers_;
    // Walks the copy but checks the live list before each call, so an observer removed by an
    // earlier one is not called. One added meanwhile first hears the next event.
    for (IDeskObserver* o : now)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) f(*o);
}

// The missing side file is tested first, because without it there are no kept bytes to report. The
// other two texts tell damage inside the file from an append that was cut short.
std::string TDesk::TKeptBytes::Describe() const {
    if (sideFile.empty())
        return path +
               " is damaged; its unreadable bytes could not be kept in a side file, so the file "
               "was left as it was";
    if (damaged)
        return path + " is damaged: the letters that still read stay in it, and the " +
               std::to_string(bytes) + " bytes that do not are kept in " + sideFile;
    return path + " ended inside a letter (an append cut short): its " + std::to_string(bytes) +
           " bytes are kept in " + sideFile;
}

// The sink holds this desk's address, so the desk must stay where it is for as long as its boxes
// may report. Each report is added to kept_.
void TDesk::Watch(TLetterFile& box) {
    box.SetDamageSink([this](const TLetterFile& file, const TLetterFile::ReadReport& r) {
        kept_.push_back({file.Path(), r.sideFile, r.droppedBytes, r.damaged});
    });
}

// A folder's box is made at the first request and then kept, so later calls for the slot return
// the same pointer. That matters because listed_ and SlotOf know a box by its address.
TLetterFile* TDesk::Folder(int slot) {
    if (!folders_.IsUsed(slot)) return nullptr;
    auto& box = folderBoxes_[static_cast<size_t>(slot)];
    if (!box) {
        box = std::make_unique<TLetterFile>(folders_.NameAt(slot), folders_.FilePathOf(slot), refs_,
                                            box_);
        Watch(*box);
    }
    return box.get();
}

TLetterFile* TDesk::FolderNamed(std::string_view name) {
    return Folder(folders_.SlotOf(name));
}

TLetterFile* TDesk::BoxByFileName(std::string_view fileName) {
    if (fileName == kInBoxFile) return &inBox_;
    if (fileName == kOutBoxFile) return &outBox_;
    for (int slot = 0; slot < TFolderDirectory::kSlots; ++slot)
        if (folders_.IsUsed(slot) && TFolderDirectory::FileNameOf(slot) == fileName)
            return Folder(slot);
    return nullptr;
}

int TDesk::SlotOf(const TLetterFile& box) const {
    for (size_t i = 0; i < folderBoxes_.size(); ++i)
        if (folderBoxes_[i].get() == &box) return static_cast<int>(i);
    return -1;
}

void TDesk::List(TLetterFile& box) {
    if (Listed(box)) return;
    box.ReadAll();
    listed_.insert(&box);
}

// Refuses while something may still point into the box: a view, the handle remembered in last_, or
// a handle with a load outstanding. A later List then reads the file again.
bool TDesk::Unlist(TLetterFile& box) {
    if (box.View() || last_.box == &box) return false;
    for (size_t i = 0; i < box.Count(); ++i)
        if (box.HandleAt(i).LoadCount() > 0) return false;
    box.Forget();
    listed_.erase(&box);
    return true;
}

// Returns the letter's index in the box, or -1 when the desk is closed, there is no letter or the
// box could not store it. Observers hear only of a stored letter.
int TDesk::AddTo(TLetterFile& box, std::unique_ptr<TLetter>& letter) {
    if (!IsOpen() || !letter) return -1;
    int index = box.Add(letter);
    if (index < 0) return -1;
    Tell([&](IDeskObserver& o) { o.LetterAdded(box, size_t(index)); });
    return index;
}

bool TDesk::RemoveFrom(TLetterFile& box, size_t index) {
    if (!IsOpen() || !box.Remove(index)) return false;
    Tell([&](IDeskObserver& o) { o.LetterRemoved(box, index); });
    return true;
}

void TDesk::Undo(TLetterFile& box, size_t index) {
    // Silent for the views: they were told of the add, so they hear of its end.
    RemoveFrom(box, index);
}

bool TDesk::FileReceived(std::unique_ptr<TLetter>& letter) {
    return AddTo(inBox_, letter) >= 0;
}

TLetter* TDesk::AddToDesktopLetters(std::unique_ptr<TLetter>& letter) {
    if (!IsOpen() || !letter) return nullptr;
    TLetter* held = desktop_.AddAndSave(letter);
    if (held) Tell([&](IDeskObserver& o) { o.DesktopLetterAdded(*held); });
    return held;
}

// The position is taken before anything changes, so that a failed save can put the letter back in
// its old place. The failure path first removes the box's copy, so the letter does not end up in
// both. Observers hear of the removal first, then of the add.
bool TDesk::DesktopToBox(const TLetter& letter, TLetterFile& box) {
    int position = desktop_.PositionOf(&letter);
    if (!IsOpen() || position < 0) return false;
    // Into the box first, a copy: the desktop keeps the letter until the box has stored it.
    auto copy = std::make_unique<TLetter>(letter);
    int index = box.Add(copy);
    if (index < 0) return false;
    std::unique_ptr<TLetter> taken = desktop_.Take(letter);
    if (desktop_.SaveFile() != 0) {
        box.Remove(size_t(index));
        desktop_.Insert(size_t(position), std::move(taken));
        return false;
    }
    // `taken` keeps the letter alive while observers look at it; it is destroyed when the function
    // returns.
    Tell([&](IDeskObserver& o) { o.DesktopLetterRemoved(*taken); });
    Tell([&](IDeskObserver& o) { o.LetterAdded(box, size_t(index)); });
    return true;
}

bool TDesk::DesktopToOutBox(const TLetter& letter) {
    return DesktopToBox(letter, outBox_);
}

bool TDesk::DesktopToFolder(const TLetter& letter, TLetterFile& folder) {
    return DesktopToBox(letter, folder);
}

// Known by address, not by content. If the desktop file cannot be saved, the letter returns to its
// old position and nobody is told.
bool TDesk::DeleteDesktopLetter(const TLetter& letter) {
    if (!IsOpen() || desktop_.PositionOf(&letter) < 0) return false;
    int position = desktop_.PositionOf(&letter);
    std::unique_ptr<TLetter> taken = desktop_.Take(letter);
    if (desktop_.SaveFile() != 0) {
        desktop_.Insert(size_t(position), std::move(taken));
        return false;
    }
    Tell([&](IDeskObserver& o) { o.DesktopLetterRemoved(*taken); });
    return true;
}

bool TDesk::SaveDesktopLetters() {
    return IsOpen() && desktop_.SaveFile() == 0;
}

// The reverse of DesktopToBox: the desktop file is saved with the copy before the box gives up its
// record. The pointer returned belongs to the desktop letters.
TLetter* TDesk::ToDesktop(TLetterFile& box, size_t index) {
    if (!IsOpen() || index >= box.Count()) return nullptr;
    std::unique_ptr<TLetter> copy = box.CopyAt(index);
    if (!copy) return nullptr;
    TLetter* held = desktop_.AddAndSave(copy);
    if (!held) return nullptr;
    if (!box.Remove(index)) {
        // The box keeps it; the desktop file is written again without it.
        std::unique_ptr<TLetter> back = desktop_.Take(*held);
        desktop_.SaveFile();
        return nullptr;
    }
    Tell([&](IDeskObserver& o) { o.LetterRemoved(box, index); });
    Tell([&](IDeskObserver& o) { o.DesktopLetterAdded(*held); });
    return held;
}

// Source and target must differ, so adding to one does not shift the index in the other. A copy is
// announced with LetterAdded alone; a move adds LetterRemoved, whose index is the place the letter
// had, and then LetterMoved with its new one.
bool TDesk::Transfer(TLetterFile& from, size_t index, TLetterFile& to, bool move) {
    if (!IsOpen() || &from == &to || index >= from.Count()) return false;
    std::unique_ptr<TLetter> copy = from.CopyAt(index);
    if (!copy) return false;
    int at = to.Add(copy);
    if (at < 0) return false;
    if (move && !from.Remove(index)) {
        to.Remove(size_t(at));
        return false;
    }
    Tell([&](IDeskObserver& o) { o.LetterAdded(to, size_t(at)); });
    if (!move) return true;
    Tell([&](IDeskObserver& o) { o.LetterRemoved(from, index); });
    Tell([&](IDeskObserver& o) { o.LetterMoved(from, to, size_t(at)); });
    return true;
}

bool TDesk::MoveLetter(TLetterFile& from, size_t index, TLetterFile& to) {
    return Transfer(from, index, to, true);
}

bool TDesk::CopyLetter(TLetterFile& from, size_t index, TLetterFile& to) {
    return Transfer(from, index, to, false);
}

bool TDesk::DeleteLetter(TLetterFile& box, size_t index) {
    return RemoveFrom(box, index);
}

// Covers the boxes that are listed; one that is not listed, or a folder whose box was never made,
// is passed over. Returns how many letters reported a change.
size_t TDesk::UpdateForPerson(PersonChange kind, const TPerson* person) {
    if (!IsOpen() || !person) return 0;
    size_t changed = 0;
    auto update = [&](TLetterFile& box) {
        if (!Listed(box)) return;
        for (size_t i = 0; i < box.Count(); ++i)
            if (box.UpdateForPerson(i, kind, person)) ++changed;
    };
    update(inBox_);
    update(outBox_);
    for (auto& folder : folderBoxes_)
        if (folder) update(*folder);
    return changed;
}

// Moves the wanted Out Box letters into the bundle one at a time and returns how many went. The
// index stays put after a removal, because the next letter slides into its place: with services 5,
// 7, 5 and 5 wanted, index 0 is taken, 7 is passed, then index 1 is taken, which makes 2. A letter
// that cannot be copied is skipped, while a failed add or removal ends the gathering.
size_t TDesk::GatherBundle(TMailBundle& bundle,
                           const std::function<bool(uint16_t serviceId)>& wanted,
                           const std::function<void()>& pump) {
    if (!IsOpen()) return 0;
    List(outBox_);
    TLetterFile& file = bundle.File();
    size_t moved = 0;
    size_t i = 0;
    while (i < outBox_.Count()) {
        if (pump) pump();
        // The pump may run code that shortens the Out Box, so the index is checked again before it
        // is used.
        if (i >= outBox_.Count()) break;
        if (!wanted(outBox_.HandleAt(i).ServiceId())) {
            ++i;
            continue;
        }
        std::unique_ptr<TLetter> copy = outBox_.CopyAt(i);
        if (!copy) {
            ++i;
            continue;
        }
        int at = bundle.AddLetter(copy);
        if (at < 0) break;
        if (!outBox_.Remove(i)) {
            // Never in both: the bundle's new record goes again and the letter stays.
            file.Remove(size_t(at));
            break;
        }
        Tell([&](IDeskObserver& o) { o.LetterRemoved(outBox_, i); });
        ++moved;
    }
    return moved;
}

TMailBundle::Outcome TDesk::RecordDelivery(TMailBundle& bundle, const TLetterHandle& handle,
                                           bool delivered) {
    return bundle.DeliveryResult(handle, delivered);
}

// The bundle only says whether it worked, so the new letter is found by count: with 3 letters
// before, the desktop must now hold 4, and the new one is at position 3.
TLetter* TDesk::BundleToDesktop(TMailBundle& bundle, size_t index) {
    size_t before = desktop_.Count();
    if (!bundle.ToDesktop(index) || desktop_.Count() != before + 1) return nullptr;
    return desktop_.LetterAtPosition(before);
}

int TDesk::CreateFolder(std::string_view name) {
    if (!IsOpen() || !folders_.IsNameFree(name)) return -1;
    int slot = folders_.FirstFree();
    if (slot < 0) return -1;
    // A file a failed delete left behind is not this folder's: the new folder starts empty.
    std::string path = folders_.FilePathOf(slot);
    // A file that does not exist is the usual case and no error; any other failure stops the
    // creation before the name is taken.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    if (folders_.AddFolder(name, slot) < 0) return -1;
    folderBoxes_[size_t(slot)].reset();
    TLetterFile* box = Folder(slot);
    // The new folder has no letters to read, so its box counts as listed at once.
    listed_.insert(box);
    Tell([&](IDeskObserver& o) { o.FolderCreated(slot, *box); });
    return slot;
}

bool TDesk::RenameFolder(std::string_view oldName, std::string_view newName) {
    if (!IsOpen() || !folders_.IsNameFree(newName)) return false;
    int slot = folders_.SlotOf(oldName);
    if (slot < 0 || !folders_.Rename(oldName, newName)) return false;
    TLetterFile* box = Folder(slot);
    box->SetName(std::string(newName));
    Tell([&](IDeskObserver& o) { o.BoxRenamed(*box); });
    return true;
}

// The box is fetched before the delete, since Folder returns null for a slot no longer in use. It
// is kept until the observers have been told.
bool TDesk::DeleteFolder(std::string_view name) {
    int slot = folders_.SlotOf(name);
    if (!IsOpen() || slot < 0) return false;
    TLetterFile* box = Folder(slot);
    if (!folders_.Delete(name)) return false;
    Tell([&](IDeskObserver& o) { o.FolderDeleted(slot, *box); });
    // Erased before the box is destroyed, so that a box made later at the same address is not
    // taken for a listed one.
    listed_.erase(box);
    folderBoxes_[size_t(slot)].reset();
    return true;
}

bool TDesk::AddToInBox(std::unique_ptr<TLetter>& letter) {
    int index = AddTo(inBox_, letter);
    if (index < 0) return false;
    // Remembers the handle rather than the index, which shifts when an earlier letter is removed.
    last_ = {&inBox_, &inBox_.HandleAt(size_t(index)), nullptr};
    return true;
}

bool TDesk::AddToOutBox(std::unique_ptr<TLetter>& letter) {
    int index = AddTo(outBox_, letter);
    if (index < 0) return false;
    last_ = {&outBox_, &outBox_.HandleAt(size_t(index)), nullptr};
    return true;
}

bool TDesk::AddToDesktop(std::unique_ptr<TLetter>& letter) {
    TLetter* held = AddToDesktopLetters(letter);
    if (!held) return false;
    last_ = {nullptr, nullptr, held};
    return true;
}

// Clears the memory as it reads it, so one add can be taken back only once and a second call
// returns false. A desktop letter goes through DeleteDesktopLetter, which puts it back if the save
// fails.
bool TDesk::TakeBackLastAdd() {
    TLastAdd last = std::exchange(last_, {});
    if (last.box) {
        int index = last.box->IndexOf(last.handle);
        if (index < 0) return false;
        size_t count = last.box->Count();
        Undo(*last.box, size_t(index));
        // Undo returns nothing, so success is read from the count: 5 letters before must be 4 now.
        return last.box->Count() + 1 == count;
    }
    if (last.desktopLetter) return DeleteDesktopLetter(*last.desktopLetter);
    return false;
}

void TDesk::BundleChanged(TMailBundle& bundle) {
    Tell([&](IDeskObserver& o) { o.BundleChanged(bundle); });
}

void TDesk::BundleEmptied(TMailBundle& bundle) {
    Tell([&](IDeskObserver& o) { o.BundleEmptied(bundle); });
}

}  // namespace tarnel
