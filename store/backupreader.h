// Reading a backup file (".mmb").
//
// The file is the signature 0xFFFFFFFF and then sections, one after another. Each section is a
// long holding the file offset where the next section starts, a long string naming the section,
// and the section's content:
//   "FolderList"   word n; n long strings: the folder names
//   "DateRange"    long earliest; long latest: the first and last letter date written
//   "ServiceList"  word n; n long strings: the mail services the letters use
//   "MailFolder"   long string folder name; per letter long 0 and the letter in backup form
//                  (store/letterform.h); then long 0xFFFFFFFF
// A missing or empty name ends the chain. The walk only ever moves forward: an offset before the
// end of its own section header, or past the end of the file, is damage and ends the walk. Every
// content is read inside its own section's bytes, and no count or length is trusted beyond them.
// The file is read a window at a time (stream/filewindow.h): a restore holds one letter of it in
// memory, not the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/letterrecord.h"
#include "stream/filewindow.h"

namespace tarnel {

inline constexpr uint32_t kBackupSignature = 0xFFFFFFFF;
inline constexpr uint32_t kBackupLetterMarker = 0;
inline constexpr uint32_t kBackupFolderEnd = 0xFFFFFFFF;
inline constexpr const char* kFolderListSection = "FolderList";
inline constexpr const char* kDateRangeSection = "DateRange";
inline constexpr const char* kServiceListSection = "ServiceList";
inline constexpr const char* kMailFolderSection = "MailFolder";

class TBackupReader {
  public:
    struct TSection {
        std::string name;
        size_t content = 0;  // where the content starts
        size_t end = 0;      // where the next section starts
    };
    struct THeader {
        std::vector<std::string> folders;
        uint32_t earliest = 0;
        uint32_t latest = 0;
    };

    enum class Next { Letter, End, Damaged };

    TBackupReader() = default;
    // Reads from `bytes` (kept by the caller for the reader's life).
    TBackupReader(const uint8_t* data, size_t size) : in_(data, size) {}

    // False when the file cannot be opened (OpenError holds the errno).
    bool Open(const std::string& path);
    int OpenError() const { return in_.OpenError(); }

    bool HasSignature();
    // Back to the first section.
    void Rewind() { pos_ = sizeof(uint32_t); }
    // The next section of the chain; false at its end (Damaged tells whether the chain broke).
    bool NextSection(TSection& section);
    // The first section of that name from the start of the chain.
    std::optional<TSection> Find(const std::string& name);
    bool Damaged() const { return damaged_; }

    // A "FolderList" or "ServiceList" content; nullopt when it does not fit its section.
    std::optional<std::vector<std::string>> NameList(const TSection& section);
    // A "DateRange" content (earliest, latest).
    std::optional<std::pair<uint32_t, uint32_t>> DateRange(const TSection& section);
    // A "MailFolder" content: its folder name (nullopt when it cannot be read), then its letters
    // records one at a time from `pos` (where the name ended). Next::End at the folder's end
    // marker or the section's end; Next::Damaged for a record that does not read whole (its
    // length is unknown, so nothing after it in the section can be found).
    struct TRecord {
        const uint8_t* data = nullptr;  // the letter in backup form, valid until the next read
        size_t size = 0;
        uint32_t date = 0;
        TRecordScan scan{RecordExtent::Truncated, 0};  // what measuring the record found
    };
    std::optional<std::string> FolderName(const TSection& section, size_t& pos);
    Next NextRecord(const TSection& section, size_t& pos, TRecord& record);
    // Up to `max` records, all valid until the next read: the first as NextRecord reads it (0, with
    // `next` End or Damaged, when it reads none), then as many of those after it as the window
    // holds whole. Anything else there (the end, a record the window cuts or that does not read)
    // is left to the next call.
    size_t NextRecords(const TSection& section, size_t& pos, TRecord* records, size_t max,
                       Next& next);

    // The restore dialog's reading: both "FolderList" and "DateRange", or nullopt when the file is
    // not a backup (message 47 is the caller's).
    std::optional<THeader> ReadHeader();

  private:
    TFileWindow in_;
    size_t pos_ = sizeof(uint32_t);
    bool damaged_ = false;
};

}  // namespace tarnel
