// Turning a plain letter record from folder form into backup form and back without building the
// letter (layouts in store/letterform.h): what a backup and a restore do for most letters.
//
// The two forms differ only in where the service goes (a word id after the address entries, or a
// long string name before them) and in how an entry may name a person (linked by id, or always
// literal). A record whose entries are all literal is therefore the other form's record with the
// service moved: the recast copies the record's bytes around it. The bytes written are exactly
// those that reading the letter and writing it in the other form gives; where that would change
// more than the service, the recast declines and the caller builds the letter:
//   - an entry linked to a person (folder form), or one whose address is a person of the address
//     book (backup form: reading links it), or whose unused word is not 0;
//   - fewer than two entries (reading adds empty ones);
//   - a long string of 65534 bytes (the writer cuts it to 65533).
// Records must be whole (ScanLetterRecord said Complete); anything else is declined too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel {

class TBinOut;
class TRecordPieces;
struct TRecordScan;
class TIdxCollTPerson;
class TInfoServ;
class TMailRefs;

class TRecordRecast {
  public:
    // What a digest of the letter needs (store/heldletters.h), pointing into the record.
    struct TParts {
        uint32_t date = 0;
        std::optional<std::string_view> subject;
        std::optional<std::string_view> text;
    };

    // `refs` must outlive the object; the post office and address book are not changed meanwhile.
    explicit TRecordRecast(const TMailRefs& refs) : refs_(refs) {}

    // Appends the backup form of the folder record `data` (`size` bytes) to `out`; false, with
    // nothing appended, when the letter must be built.
    bool FolderToBackup(const uint8_t* data, size_t size, TBinOut& out);
    // The same for a record ScanLetterRecord has measured (Complete, in folder form).
    bool FolderToBackup(const uint8_t* data, const TRecordScan& scan, TBinOut& out);
    // Appends the folder form of the backup record `data` to `out` and fills `parts`; false, with
    // nothing appended, when the letter must be built.
    bool BackupToFolder(const uint8_t* data, size_t size, TBinOut& out, TParts& parts);
    // The same as the pieces of that folder form (pointing into `data`, which must outlive them),
    // for a caller that copies them once to where they go; `out` is cleared first.
    bool BackupToFolder(const uint8_t* data, size_t size, TRecordPieces& out, TParts& parts);
    // The same for a record ScanLetterRecord has measured in backup form (`data` its start).
    bool BackupToFolder(const uint8_t* data, const TRecordScan& scan, TRecordPieces& out,
                        TParts& parts);

  private:
    // The service name's long string as a backup writes it, by stored id.
    const std::string& NameOf(uint16_t id);
    // The service of a backup's name, and its id as a folder writes it.
    std::pair<const TInfoServ*, uint16_t> ServiceOf(std::optional<std::string_view> name);
    // The address book when it has persons to link addresses to, else null.
    const TIdxCollTPerson* Book() const;
    // The folder form's pieces of a backup record whose entries are [entries, entriesEnd).
    static void FolderPieces(const uint8_t* data, size_t size, size_t entries, size_t entriesEnd,
                             uint16_t id, TRecordPieces& out, TParts& parts);

    const TMailRefs& refs_;
    std::vector<std::pair<uint16_t, std::string>> names_;
    struct TNamed {
        std::optional<std::string> name;
        const TInfoServ* service;
        uint16_t id;
    };
    std::vector<TNamed> services_;
};

}  // namespace tarnel
