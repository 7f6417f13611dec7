/*
 * Turns a letter record from folder form to backup form and back by copying its bytes, without
 * building the letter. The two forms of a literal record differ only in how they name the service:
 * a backup record has the name before the address entries, a folder record a 2-byte id after them.
 * NameOf and ServiceOf translate between the two and keep their answers in names_ and services_. A
 * record that would not read and write back as the same bytes is refused with false before any
 * output is added.
 */
#include "store/recordrecast.h"

#include <cstring>

#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "store/letterrecord.h"
#include "store/recordpieces.h"
#include "stream/binstream.h"

namespace tarnel {
namespace {

// Letter format, status and date, then the address's format byte.
constexpr size_t kHeadSize = 1 + 2 + 4 + 1;
// Reading fills a shorter list up with empty entries, so its bytes would not come back unchanged
// and the record is refused.
constexpr size_t kMinEntries = 2;
// A long string the writer would cut.
constexpr uint16_t kCutLength = kLongStringMax + 1;

// Reads fields of a record in memory. The start position must not be past the size, or the
// subtractions in Word and LongString would wrap; callers start at kHeadSize after Head has
// checked the size, or at the entries' end of a complete scan.
class TCursor {
  public:
    TCursor(const uint8_t* data, size_t size, size_t pos) : data_(data), size_(size), pos_(pos) {}

    size_t Pos() const { return pos_; }
    bool AtEnd() const { return pos_ == size_; }
    bool Format() { return pos_ < size_ && data_[pos_++] == kFormatByte; }
    bool Word(uint16_t& v) {
        if (size_ - pos_ < 2) return false;
        v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    // A long string that reads and writes back as it stands.
    bool LongString(std::optional<std::string_view>& s) {
        // The view points into the record's bytes and lives no longer than they do. Null and empty
        // stay distinct, because ServiceOf looks them up as different names.
        uint16_t n = 0;
        if (!Word(n) || n == kCutLength) return false;
        if (n == kLongStringNull) {
            s.reset();
        } else if (n == kLongStringEmpty) {
            s = std::string_view();
        } else {
            if (size_ - pos_ < n) return false;
            s = std::string_view(reinterpret_cast<const char*>(data_ + pos_), n);
            pos_ += n;
        }
        return true;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_;
};

bool Head(const uint8_t* data, size_t size) {
    return size >= kHeadSize && data[0] == kFormatByte && data[kHeadSize - 1] == kFormatByte;
}

uint8_t* Put(uint8_t* to, const void* from, size_t n) {
    std::memcpy(to, from, n);
    return to + n;
}

// The date follows the format byte and the 2-byte status, so it starts at byte 3, low byte first.
// Head must have accepted the data, or the size must be known otherwise.
uint32_t DateOf(const uint8_t* data) {
    return uint32_t(data[3]) | uint32_t(data[4]) << 8 | uint32_t(data[5]) << 16 |
           uint32_t(data[6]) << 24;
}

// Entries written back literally, with `address` called for each address.
template <typename F>
bool LiteralEntries(TCursor& c, F&& address) {
    uint16_t count = 0;
    if (!c.Word(count) || count < kMinEntries) return false;
    for (uint16_t i = 0; i < count; ++i) {
        // This word has to be 0: a linked entry has another layout in folder form, so its bytes
        // cannot be carried over.
        uint16_t linked = 0;
        std::optional<std::string_view> who, name;
        if (!c.Format() || !c.Word(linked) || linked != 0 || !c.LongString(who) ||
            !c.LongString(name) || !address(who))
            return false;
    }
    return true;
}

}  // namespace

// The cached name is in stored form, length word included, ready to be copied into a record. An id
// without a service, kNoId among them, gives a null string. The reference is meant for use before
// the next lookup, which may add to names_.
const std::string& TRecordRecast::NameOf(uint16_t id) {
    for (const auto& [known, name] : names_)
        if (known == id) return name;
    const TInfoServ* s = refs_.postOffice && id != kNoId ? refs_.postOffice->FindById(id) : nullptr;
    TBinOut os;
    if (s)
        os.WriteLongString(s->Name());
    else
        os.WriteLongString(nullptr);
    names_.emplace_back(id, std::string(os.Bytes().begin(), os.Bytes().end()));
    return names_.back().second;
}

std::pair<const TInfoServ*, uint16_t> TRecordRecast::ServiceOf(
    std::optional<std::string_view> name) {
    for (const TNamed& n : services_)
        if (n.name == name) return {n.service, n.id};
    const TInfoServ* s = refs_.postOffice ? refs_.postOffice->FindByName(name) : nullptr;
    int id = s ? refs_.postOffice->IdOf(s) : -1;
    // The name is copied because the view points into the current record, while the cache serves
    // later ones. A name without a service is cached too, with a null service and kNoId.
    TNamed n{name ? std::optional<std::string>(*name) : std::nullopt, s,
             id < 0 ? kNoId : static_cast<uint16_t>(id)};
    services_.push_back(n);
    return {n.service, n.id};
}

bool TRecordRecast::FolderToBackup(const uint8_t* data, size_t size, TBinOut& out) {
    const TRecordScan scan = ScanLetterRecord(LetterForm::Folder, data, size);
    // A record followed by further bytes is refused here; `size` has to be its exact length.
    return scan.kind == RecordExtent::Complete && scan.length == size &&
           FolderToBackup(data, scan, out);
}

bool TRecordRecast::FolderToBackup(const uint8_t* data, const TRecordScan& scan, TBinOut& out) {
    if (scan.kind != RecordExtent::Complete || !scan.literal) return false;
    const size_t size = scan.length;
    const size_t entriesEnd = scan.entriesEnd;
    const std::string& name = NameOf(scan.serviceId);
    // The 2 bytes of the id go and the stored name comes in. A 60-byte record of the service
    // "Alpha" (2 + 5 = 7 bytes) becomes 60 - 2 + 7 = 65 bytes; with its entries ending at 30, the
    // copies are 8, 7, 22 and 28 bytes.
    uint8_t* to = out.Extend(size - 2 + name.size());
    to = Put(to, data, kHeadSize);
    to = Put(to, name.data(), name.size());
    to = Put(to, data + kHeadSize, entriesEnd - kHeadSize);
    Put(to, data + entriesEnd + 2, size - entriesEnd - 2);
    return true;
}

bool TRecordRecast::BackupToFolder(const uint8_t* data, size_t size, TBinOut& out, TParts& parts) {
    TRecordPieces pieces;
    // `out` is extended only after success, so a refused record adds nothing to it. The pieces are
    // copied while `data` is still there.
    if (!BackupToFolder(data, size, pieces, parts)) return false;
    pieces.CopyTo(out.Extend(pieces.Size()));
    return true;
}

// An empty book counts as none, which lets the callers skip asking it about each address.
const TIdxCollTPerson* TRecordRecast::Book() const {
    return refs_.addressBook && !refs_.addressBook->Empty() ? refs_.addressBook : nullptr;
}

bool TRecordRecast::BackupToFolder(const uint8_t* data, size_t size, TRecordPieces& out,
                                   TParts& parts) {
    out.Clear();
    if (!Head(data, size)) return false;
    TCursor c(data, size, kHeadSize);
    std::optional<std::string_view> serviceName;
    if (!c.LongString(serviceName)) return false;
    const size_t entries = c.Pos();
    // Not a structured binding: clang 14 cannot capture one in the lambda below.
    const auto serviceAndId = ServiceOf(serviceName);
    const auto& service = serviceAndId.first;
    const TIdxCollTPerson* book = Book();
    // An address the book knows is read as a link to the person.
    auto literal = [&](const std::optional<std::string_view>& who) {
        return !book || !who || !book->FindByNameOrAddress(*who, service);
    };
    // An address found in the book refuses the whole record, since copied bytes would store it as
    // literal text instead of a link.
    if (!LiteralEntries(c, literal)) return false;
    const size_t entriesEnd = c.Pos();
    // `parts` may be partly filled when this fails, so it counts only after a true result; `out`
    // is still empty then.
    if (!c.LongString(parts.subject) || !c.LongString(parts.text) || !c.AtEnd()) return false;
    FolderPieces(data, size, entries, entriesEnd, serviceAndId.second, out, parts);
    return true;
}

bool TRecordRecast::BackupToFolder(const uint8_t* data, const TRecordScan& scan, TRecordPieces& out,
                                   TParts& parts) {
    // Entries the scan found literal need no second walk unless the book is to be asked of them.
    if (scan.kind != RecordExtent::Complete || !scan.literal || Book())
        return BackupToFolder(data, scan.length, out, parts);
    out.Clear();
    const size_t size = scan.length;
    if (!Head(data, size)) return false;
    TCursor c(data, size, kHeadSize);
    std::optional<std::string_view> serviceName;
    if (!c.LongString(serviceName)) return false;
    const size_t entries = c.Pos();
    // The scan tells where the entries end but not where the name does, so the name is read first
    // and the second cursor then jumps over the entries. The scan must be one of these same bytes
    // in backup form.
    TCursor rest(data, size, scan.entriesEnd);
    if (!rest.LongString(parts.subject) || !rest.LongString(parts.text) || !rest.AtEnd())
        return false;
    FolderPieces(data, size, entries, scan.entriesEnd, ServiceOf(serviceName).second, out, parts);
    return true;
}

void TRecordRecast::FolderPieces(const uint8_t* data, size_t size, size_t entries,
                                 size_t entriesEnd, uint16_t id, TRecordPieces& out,
                                 TParts& parts) {
    parts.date = DateOf(data);
    // The id lives in a local array, so AddOwn copies it into `out`; a plain Add would leave a
    // dangling pointer.
    const uint8_t idBytes[2] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    out.Add(data, kHeadSize);
    // Starting at `entries` leaves out the service name. In a 65-byte backup record with a 7-byte
    // name and entries from 15 to 37, the pieces are 8 + 22 + 2 + 28 = 60 bytes. These four pieces
    // fill kMaxPieces, so `out` must arrive cleared.
    out.Add(data + entries, entriesEnd - entries);
    out.AddOwn(idBytes, sizeof idBytes);
    out.Add(data + entriesEnd, size - entriesEnd);
}

}  // namespace tarnel
