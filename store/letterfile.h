// A letter file: the records of one box (In Box, Out Box, a folder or a delivery bundle) and the
// date-sorted handles over them.
//
// The file has no header; it is a sequence of records to its end, each a 4-byte marker and a
// letter in folder form (store/letterform.h). Marker 0: a live letter follows. Any other value:
// the record is deleted (a hole) and the value is the file position of the next record's marker.
// A new file is 0 bytes long.
//
// Handles are kept sorted by letter date, oldest first; a new handle goes before the first handle
// whose date is equal or later, so of two letters with the same date the one added later is listed
// first. The file keeps its view's lines in step with the handles (store/letterlistview.h).
//
// ReadAll reads the whole file and lists every live letter. What it finds wrong is mended so that
// nothing is lost and later appends stay reachable; every byte a read drops is first written to a
// new side file next to the letter file (mode 0600, never over an existing file):
// "<file>.cut-YYYYMMDD-HHMMSS" for an append cut short, "<file>.damaged-YYYYMMDD-HHMMSS" for
// damage. When the side file cannot be written the letter file is left as it is.
//   - holes are removed: the live records are written to a new file that replaces the old one
//     (temporary file, flush, rename), so a crash during compaction leaves one whole file;
//   - a file that ends inside its last record (an append cut short by a crash) is cut back to the
//     end of the last whole record, without a message;
//   - damage (a hole whose marker points backwards or past the end, a record that cannot be read,
//     or whose lengths run past the end or over the start of a later record that reads cleanly)
//     shows message 93 "Corrupt Folder File" (caption "Warning:"). The walk (store/letterchain.h)
//     goes on at the next record that reads, so the letters after the damage stay listed; the
//     damaged stretch is dropped by rewriting the file as for holes. Damage with nothing readable
//     after it is cut off.
// The damage sink, when set, hears of every read (ReadAll, or the check before an append) that
// dropped bytes, with the side file's name (empty when it could not be written).
//
// Add appends a record at the end (and flushes it to disk before it returns); Remove turns the
// record into a hole pointing at the next live record, or cuts the file when it is the last one.
// The live offsets are kept in file order beside the handles, so Remove finds the next record
// without looking at every handle. Any write that fails is reported with the file-error box
// (string 40) and leaves the file and the handles as they were.
//
// Appending needs the file to end after a whole record. The file carries, as an extended
// attribute, its size and modification time when this class last left it whole; while they still
// match, an append does not read the file. Otherwise (a file changed elsewhere, cut short by a
// crash, or a file system without such attributes) the file is walked once first.
//
// The file is opened only for an operation, or between Open and Close (counted: opened when the
// count goes from 0 to 1, closed when it returns to 0). Offsets are 32-bit: a file cannot grow
// past 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/earlywriteback.h"
#include "platform/filereserve.h"
#include "store/letterhandle.h"

namespace tarnel {

class ILetterListView;
class IMessageBox;
class TAddress;
class TBinOut;
class TMailRefs;
class TPerson;
class TRecordPieces;

// What happened to an address-book person whose letters a box is asked to update (the kinds of
// the address book's change broadcast).
enum class PersonChange : int { Deleted = 2, ServiceChanged = 3 };

class TLetterFile {
  public:
    // What ReadAll found and did.
    struct ReadReport {
        bool opened = false;      // false: the file could neither be found nor created
        size_t letters = 0;       // live letters listed
        size_t holes = 0;         // holes removed
        bool compacted = false;   // the file was rewritten without its holes
        bool cutTail = false;     // an interrupted append was dropped
        bool damaged = false;     // damage was met (message 93 shown)
        size_t damagedAt = 0;     // where the first damage was found
        size_t gaps = 0;          // damaged stretches passed over to a record that reads
        size_t droppedBytes = 0;  // bytes dropped from the file, all of them in the side file
        std::string sideFile;     // where the dropped bytes went (empty: none, or they could not)
    };
    // A stretch of the file's bytes.
    struct Span {
        size_t from;
        size_t to;
    };
    using DamageSink = std::function<void(const TLetterFile& file, const ReadReport& report)>;

    // `path`: the file's full path. `refs` (post office and address book) and `box` must outlive
    // the file; `box` may be null (nothing is shown).
    TLetterFile(std::string name, std::string path, const TMailRefs& refs, IMessageBox* box);
    ~TLetterFile();
    TLetterFile(const TLetterFile&) = delete;
    TLetterFile& operator=(const TLetterFile&) = delete;

    // The path of `fileName` in `directory` ("%s/%s"); `fileName` unchanged when `directory` is
    // empty.
    static std::string PathIn(const std::string& directory, const std::string& fileName);

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Path() const { return path_; }

    // The list that shows the letters (may be null). Not owned.
    void SetView(ILetterListView* view) { view_ = view; }
    ILetterListView* View() const { return view_; }
    // Called between letters during long scans (ReadAll, FindMatch), to keep windows painted.
    void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }
    void SetDamageSink(DamageSink sink) { damageSink_ = std::move(sink); }

    // The counted open: true when the file is open afterwards. Each successful Open needs a Close.
    bool Open();
    void Close();
    int OpenCount() const { return openCount_; }
    // A batch of appends (a restore): while deferred, Add does not flush each record to disk;
    // EndDeferredSync flushes them all and returns false when that failed. A crash meanwhile can
    // lose only records of the batch (a cut tail is dropped on the next read).
    void BeginDeferredSync() { deferSync_ = true; }
    bool EndDeferredSync();

    // A batch of appends that makes no handles (a restore into a box that nobody lists):
    // BeginAppends, then AppendOnly for each letter, then EndAppends. The records are gathered and
    // written a few hundred KiB at a time (the disk's writing of them started at once,
    // platform/earlywriteback.h), and flushed to disk once at the end; a crash meanwhile
    // can lose only records of the batch (a cut tail is dropped, and kept aside, by the next
    // read). Reading a record (ReadAt, Load, ReadAll) or Add writes what is gathered first.
    // AppendOnly returns the new letter's offset, or 0 when it could not be stored (shown; every
    // later AppendOnly of the batch fails too). EndAppends returns false when any record of the
    // batch failed or the flush to disk did.
    bool BeginAppends();
    uint32_t AppendOnly(const TLetter& letter);
    // The same for a letter given as its record in folder form (without the marker), whole or in
    // pieces.
    uint32_t AppendOnlyRecord(const uint8_t* record, size_t size);
    uint32_t AppendOnlyRecord(const TRecordPieces& record);
    bool EndAppends();
    bool InAppends() const { return batch_ != nullptr; }
    // Writes the records gathered so far (so that they can be read); false (shown) when that
    // failed, or an earlier write of the batch did.
    bool FlushAppends();
    // The letter whose record is at `offset` (a handle's offset), or null when it cannot be read.
    std::unique_ptr<TLetter> ReadAt(uint32_t offset);
    // Forgets every handle (and the view's lines) without reading the file.
    void Forget() { ClearHandles(); }

    // Forgets every handle and reads the file again (see above). A missing file is created empty;
    // when that fails the file-error box is shown and the box stays empty.
    ReadReport ReadAll();

    // Appends `letter` and inserts its handle and line. Returns the handle's index, the letter
    // consumed; or -1 when the record could not be written (shown; the letter stays with the
    // caller and the file is as it was).
    int Add(std::unique_ptr<TLetter>& letter);
    int Add(std::unique_ptr<TLetter>&& letter) { return Add(letter); }

    // Deletes the record of the handle at `index`, then the handle and its line. A letter the
    // handle had loaded goes to `loaded` when given (the caller owns it), else it is deleted.
    // Returns false, changing nothing, when the index is out of range or the file could not be
    // written (shown).
    bool Remove(size_t index, std::unique_ptr<TLetter>* loaded = nullptr);

    // Loads the handle's letter (read from the file when the load count is 0) and adds one to the
    // count. Null when the record cannot be read (message 93 shown; the count is unchanged).
    TLetter* Load(TLetterHandle& handle);
    // Takes one from the load count; the letter is deleted when it reaches 0.
    void Release(TLetterHandle& handle);
    // A copy of the letter at `index`, read from the file (the handle's load count is unchanged);
    // null when it cannot be read. For moving a letter: the target gets the copy, and only once it
    // is stored does the source Remove its record.
    std::unique_ptr<TLetter> CopyAt(size_t index);

    size_t Count() const { return handles_.size(); }
    TLetterHandle& HandleAt(size_t index) const { return *handles_[index]; }
    // The index of that very handle, or -1 (also for a handle already removed: it is compared,
    // never read).
    int IndexOf(const TLetterHandle* handle) const;

    // Brings the letter at `index` up to date with a change of `person` (see PersonChange):
    //   ServiceChanged: when the sender (of a Received letter) or else the recipient is linked to
    //     the person, the letter's service becomes the person's; the record's fixed part is
    //     rewritten in place.
    //   Deleted: entries linked to the person become literal copies; the changed letter is
    //     appended and then its old record deleted, and the handle follows it.
    // The line is replaced when the letter changed. Returns whether it changed.
    bool UpdateForPerson(size_t index, PersonChange kind, const TPerson* person);
    // The first index from `start` on whose letter's addresses match `pattern`
    // (TAddress::Matches), or -1.
    int FindMatch(const TAddress& pattern, size_t start = 0);

    // Reads the letters from `start` on, in handle order, from one reading of the file, and calls
    // `visit` with each index and letter until it returns false. A record that cannot be read is
    // passed over. Calls the pump between letters.
    void ForEach(const std::function<bool(size_t index, TLetter& letter)>& visit, size_t start = 0);

    // The live record offsets in file order (for tests and listings).
    const std::vector<uint32_t>& Offsets() const { return offsets_; }
    // The errno of the last write that failed (shown), or 0 when none has.
    int LastWriteError() const { return lastWriteError_; }

  private:
    class TOpenScope;

    uint16_t ServiceIdOf(const TLetter& letter) const;
    size_t InsertIndexFor(uint32_t date) const;
    // Writes marker 0 and the letter at the end of the file; the new offset, or 0 on failure.
    uint32_t AppendRecord(const TLetter& letter);
    // The end of AppendOnly: the record that begins at `before` in the batch is checked, and the
    // batch written once it is large enough.
    uint32_t Appended(size_t before);
    // Writes what the batch gathered: all of it, or up to the last block boundary of the file.
    bool WriteAppends(bool all);
    // The batch goes on (empty) at `at` in the file.
    void BatchAt(size_t at);
    bool DeleteRecord(uint32_t offset);
    void EraseOffset(uint32_t offset);
    // The letter of the record at `offset`, or null (message 93 shown when `box` is given); `end`
    // gets where the record ended.
    std::unique_ptr<TLetter> ReadRecord(uint32_t offset, IMessageBox* box, size_t* end = nullptr);
    void ReportWriteError(int err);
    void ShowCorrupt();
    void ClearHandles();
    // Shows message 93 when `damage`, and copies the `dropped` stretches into a new side file;
    // false when they could not be kept.
    bool KeepDropped(const uint8_t* data, const std::vector<Span>& dropped, bool damage,
                     ReadReport& r);
    // Makes sure the file ends after a whole record before something is appended.
    bool CheckTail();
    // After a write: marks the file as ending whole where this object left it.
    void Settled();

    static constexpr size_t kUnknownEnd = static_cast<size_t>(-1);

    std::string name_;
    std::string path_;
    const TMailRefs& refs_;
    IMessageBox* box_;
    ILetterListView* view_ = nullptr;
    std::function<void()> pump_;
    DamageSink damageSink_;
    int fd_ = -1;
    int openCount_ = 0;
    bool deferSync_ = false;
    size_t knownEnd_ = kUnknownEnd;  // the file's size as this object left it
    // By date. Owned; plain pointers so that inserting and erasing in a large box moves them as
    // a block.
    std::vector<TLetterHandle*> handles_;
    std::vector<uint32_t> offsets_;  // live records, in file order
    int lastWriteError_ = 0;
    // The records AppendOnly gathered, to be written at batchAt_; batchFailed_ once one failed.
    std::unique_ptr<TBinOut> batch_;
    size_t batchAt_ = 0;
    // Where the batch's last whole record in the file ends (the file may go on into the next),
    // and where in the batch each record not yet wholly written begins.
    size_t wholeEnd_ = 0;
    std::vector<size_t> starts_;
    bool batchFailed_ = false;
    bool batchOpen_ = false;
    TEarlyWriteback writeback_;
    TFileReserve reserve_;
};

}  // namespace tarnel
