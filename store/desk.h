// The mail desk: one data directory's boxes and letters, and every change made to them.
//
// The desk owns the In Box "inbox.dat", the Out Box "outbox.dat", the folder directory
// "folders.dir" with the folder files "folderNN.dat", and the desktop letters "letters.dat"; the
// delivery bundles "bndlN.dat" are the call manager's, and the desk is where they hand letters
// (IBundleOwner). The program, the call manager and the `tarnel` commands make every change
// through the operations below, and each one completes or leaves every file as it was: a letter
// goes into its new home first and out of the old one only when that is stored; when the second
// step fails the first is taken back (a record appended last is cut off again, a desktop file is
// written as it was). What failed is shown through the message box as the files report it.
//
// Open takes the data directory's lock (platform/datadirlock.h) and keeps it for the desk's life,
// so that no other writer works on the same files meanwhile; a desk that could not take it stays
// closed and changes nothing. Then the folder directory and the desktop letters are read. A box is
// read (listed) only when something needs its letters: a window over it, a delivery gathering the
// Out Box, or List. Filing into a box that was never listed appends without reading its letters.
//
// Views hear of changes through IDeskObserver, after each change is on disk.
//
// A read of a box that had to drop bytes from its file (damage, or an append cut short) keeps them
// in a side file first (store/letterfile.h); the desk lists every such read in KeptBytes, so that
// a command can say so and end with its own status.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datadirlock.h"
#include "store/bundleowner.h"
#include "store/desktopletterfile.h"
#include "store/folderdirectory.h"
#include "store/letterfile.h"
#include "store/mailbundle.h"

namespace tarnel {

class IClock;
class IDeskObserver;
class IMessageBox;
class TMailRefs;
class TPerson;

class TDesk final : public IBundleOwner {
  public:
    static constexpr const char* kInBoxFile = "inbox.dat";
    static constexpr const char* kOutBoxFile = "outbox.dat";
    static constexpr const char* kInBoxName = "In Box";
    static constexpr const char* kOutBoxName = "Out Box";

    enum class OpenResult { Opened, InUse, Unavailable };

    // Bytes that a read of one of the desk's boxes dropped from its file.
    struct TKeptBytes {
        std::string path;      // the box's file
        std::string sideFile;  // where the bytes are; empty: they could not be kept, and the
                               // file was left as it was
        size_t bytes = 0;
        bool damaged = false;  // damage (message 93 shown), not an append cut short

        // One line that says what happened to the file's bytes, naming the side file.
        std::string Describe() const;
    };

    // `refs`, `box` (may be null) and `clock` must outlive the desk.
    TDesk(std::string dataDirectory, const TMailRefs& refs, IMessageBox* box, const IClock& clock);
    ~TDesk() override;
    TDesk(const TDesk&) = delete;
    TDesk& operator=(const TDesk&) = delete;

    // Takes the lock, then reads the folder directory and the desktop letters. InUse or
    // Unavailable: nothing was read or written; Lock().RefusalMessage() says why.
    OpenResult Open();
    bool IsOpen() const { return lock_.Held(); }
    const TDataDirLock& Lock() const { return lock_; }
    const std::string& DataDirectory() const { return directory_; }

    // Every read since the desk was made that dropped bytes from a box's file, in order.
    const std::vector<TKeptBytes>& KeptBytes() const { return kept_; }

    void AddObserver(IDeskObserver* observer);
    void RemoveObserver(IDeskObserver* observer);

    TLetterFile& InBox() { return inBox_; }
    TLetterFile& OutBox() { return outBox_; }
    TFolderDirectory& Folders() { return folders_; }
    TDesktopLetterFile& Desktop() { return desktop_; }
    // The box of a used folder slot / of the folder of that exact name; null when there is none.
    TLetterFile* Folder(int slot);
    TLetterFile* FolderNamed(std::string_view name);
    // The box whose file has this name in the data directory ("inbox.dat", "outbox.dat",
    // "folder07.dat" of a used slot), or null.
    TLetterFile* BoxByFileName(std::string_view fileName);
    // The folder slot whose box this is, or -1.
    int SlotOf(const TLetterFile& box) const;

    // Reads the box's letters when they were not read yet (ReadAll); its view, when one is set
    // first, gets the lines. Later calls change nothing.
    void List(TLetterFile& box);
    bool Listed(const TLetterFile& box) const { return listed_.count(&box) > 0; }
    // Forgets the letters of a listed box that nothing shows or holds (no view, no letter
    // loaded, not the last add), so that the next List reads its file again: for a batch of
    // appends that makes no handles. False, changing nothing, when something still uses them.
    bool Unlist(TLetterFile& box);

    // Operations. Each either completes (true, or what it made) or changes no file.

    // A received letter into the In Box. The letter is consumed on success.
    bool FileReceived(std::unique_ptr<TLetter>& letter);
    // A letter into `box` (the In Box, the Out Box or a folder's box); its index, or -1.
    int AddLetter(TLetterFile& box, std::unique_ptr<TLetter>& letter) { return AddTo(box, letter); }
    // A new letter onto the desktop, the file saved. Returns the letter now held, or null (the
    // letter stays with the caller).
    TLetter* AddToDesktopLetters(std::unique_ptr<TLetter>& letter);
    // That desktop letter into the Out Box / into a folder's box.
    bool DesktopToOutBox(const TLetter& letter);
    bool DesktopToFolder(const TLetter& letter, TLetterFile& folder);
    // Deletes that desktop letter.
    bool DeleteDesktopLetter(const TLetter& letter);
    // Writes the desktop letters' file (after their editors changed them).
    bool SaveDesktopLetters();
    // The letter at `index` of `box` onto the desktop. Returns it, or null.
    TLetter* ToDesktop(TLetterFile& box, size_t index);
    // The letter at `index` of `from` into `to` (moved: out of `from` / copied: kept there too).
    bool MoveLetter(TLetterFile& from, size_t index, TLetterFile& to);
    bool CopyLetter(TLetterFile& from, size_t index, TLetterFile& to);
    // Deletes the letter at `index` of `box`.
    bool DeleteLetter(TLetterFile& box, size_t index);

    // Brings the letters of every listed box (In Box, Out Box, folders) up to date with a change
    // of an address-book entry (TLetterFile::UpdateForPerson). Returns how many letters changed.
    size_t UpdateForPerson(PersonChange kind, const TPerson* person);

    // Bundles (their owner hands letters to this desk, directly or through a frame).
    // Moves the Out Box letters whose service id `wanted` accepts into `bundle` (made Pending), in
    // the Out Box's order; `pump` (may be empty) runs between letters. Stops at the first letter
    // that cannot be moved. Returns the number moved.
    size_t GatherBundle(TMailBundle& bundle, const std::function<bool(uint16_t serviceId)>& wanted,
                        const std::function<void()>& pump = {});
    // One delivery attempt's outcome (TMailBundle::DeliveryResult).
    TMailBundle::Outcome RecordDelivery(TMailBundle& bundle, const TLetterHandle& handle,
                                        bool delivered);
    // The bundle's letter at `index` back onto the desktop (made New), while no call works on it.
    TLetter* BundleToDesktop(TMailBundle& bundle, size_t index);

    // Folders: created in the first free slot (the slot, or -1: none free, or not saved), renamed
    // (the name must be free), deleted with their letters.
    int CreateFolder(std::string_view name);
    bool RenameFolder(std::string_view oldName, std::string_view newName);
    bool DeleteFolder(std::string_view name);

    // IBundleOwner: where bundles put letters. Each stores the letter for good before true.
    bool AddToInBox(std::unique_ptr<TLetter>& letter) override;
    bool AddToOutBox(std::unique_ptr<TLetter>& letter) override;
    bool AddToDesktop(std::unique_ptr<TLetter>& letter) override;
    bool TakeBackLastAdd() override;
    void BundleChanged(TMailBundle& bundle) override;
    void BundleEmptied(TMailBundle& bundle) override;

  private:
    struct TLastAdd {
        TLetterFile* box = nullptr;
        const TLetterHandle* handle = nullptr;
        const TLetter* desktopLetter = nullptr;
    };

    // Appends to `box` and tells the observers; the index, or -1.
    int AddTo(TLetterFile& box, std::unique_ptr<TLetter>& letter);
    // Removes the record at `index`; false changes nothing.
    bool RemoveFrom(TLetterFile& box, size_t index);
    // Takes back the record an AddTo just appended at `index` (the last one in the file, so the
    // file is cut back to its old length).
    void Undo(TLetterFile& box, size_t index);
    bool Transfer(TLetterFile& from, size_t index, TLetterFile& to, bool move);
    bool DesktopToBox(const TLetter& letter, TLetterFile& box);
    template <typename F>
    void Tell(F&& f);
    // Lists in KeptBytes what reads of `box` drop.
    void Watch(TLetterFile& box);

    std::string directory_;
    const TMailRefs& refs_;
    IMessageBox* box_;
    const IClock& clock_;
    TDataDirLock lock_;
    TLetterFile inBox_;
    TLetterFile outBox_;
    TFolderDirectory folders_;
    TDesktopLetterFile desktop_;
    std::array<std::unique_ptr<TLetterFile>, TFolderDirectory::kSlots> folderBoxes_;
    std::set<const TLetterFile*> listed_;
    std::vector<IDeskObserver*> observers_;
    TLastAdd last_;
    std::vector<TKeptBytes> kept_;
};

}  // namespace tarnel
