/*
 * Keeps one address entry and moves it between memory and the stream, folder and backup records.
 * While a person is linked, the text getters ask that person and the entry's own strings stay
 * unset; otherwise those strings are the entry. Stream and folder records share WriteFields and
 * ReadFields, which may store a person's id, whereas backup records carry text and look the person
 * up again on reading. The persons belong to the address book: the entry holds a bare pointer, so
 * Unlink must run while the person still exists.
 */
#include "store/saddr.h"

#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/person.h"

namespace tarnel {
namespace {

constexpr std::string_view kNobody = "Nobody";
constexpr uint16_t kLiteral = 0;
constexpr uint16_t kLinked = 1;

std::optional<std::string> Copy(std::optional<std::string_view> s) {
    return s ? std::optional<std::string>(std::string(*s)) : std::nullopt;
}

}  // namespace

void TSAddr::Clear() {
    person_ = nullptr;
    address_.reset();
    name_.reset();
    storedId_ = kNoId;
}

void TSAddr::Set(std::optional<std::string_view> who, std::optional<std::string_view> name,
                 const TInfoServ* service, const TIdxCollTPerson* book) {
    Clear();
    // A match drops the given `name`, since the person's own is shown instead. Without a book the
    // entry is literal.
    if (const TPerson* p = book ? book->FindByNameOrAddress(who, service) : nullptr) {
        person_ = p;
        return;
    }
    address_ = Copy(who);
    name_ = Copy(name);
}

bool TSAddr::Unlink(const TPerson* person) {
    if (!RefersTo(person)) return false;
    // Both strings are copied before the link goes, because they are read through it.
    address_ = person_->Address();
    name_ = person_->Name();
    person_ = nullptr;
    return true;
}

std::optional<std::string> TSAddr::StoredAddress() const {
    return person_ ? std::optional<std::string>(person_->Address()) : address_;
}

std::optional<std::string> TSAddr::StoredName() const {
    return person_ ? std::optional<std::string>(person_->Name()) : name_;
}

// Only an absent address gives "Nobody"; a present but empty one is returned as "".
std::string TSAddr::Address() const {
    std::optional<std::string> a = StoredAddress();
    return a ? *a : std::string(kNobody);
}

std::string TSAddr::DisplayName() const {
    std::optional<std::string> n = StoredName();
    return n ? *n : Address();
}

void TSAddr::WriteFields(TBinOut& os, const TMailRefs& refs) const {
    os.WriteFormatByte();
    // A person who is not (or no longer) in the book is written as the literal copy it shows, so
    // that the letter never points at somebody else.
    int id = person_ && refs.addressBook ? refs.addressBook->IdOf(person_) : -1;
    if (id >= 0) {
        os.WriteWord(kLinked);
        os.WriteWord(static_cast<uint16_t>(id));
        return;
    }
    os.WriteWord(kLiteral);
    os.WriteLongString(StoredAddress());
    os.WriteLongString(StoredName());
}

void TSAddr::ReadFields(TBinIn& is, const TMailRefs& refs, LetterForm form, IMessageBox* box) {
    // Clearing first means a bad format or a failed id read leaves an empty entry, not the
    // previous one.
    Clear();
    if (!ReadRecordFormat(is, form, box)) return;
    uint16_t linked = is.ReadWord();
    if (!is.Good()) return;
    if (linked) {
        uint16_t id = is.ReadWord();
        if (!is.Good()) return;
        // Kept before the lookup, so a listing can still show an id the book lacks.
        storedId_ = id;
        person_ = refs.addressBook ? refs.addressBook->FindById(id) : nullptr;
        if (!person_) {
            // Empty but present, so IsEmpty() is false. Writing this entry again gives a literal
            // record, without the id.
            address_ = std::string();
            name_ = std::string(kNobody);
        }
        return;
    }
    address_ = is.ReadLongString();
    name_ = is.ReadLongString();
}

void TSAddr::Write(TPStreamOut& os) const {
    WriteFields(os, TMailRefs::Of(os.Context()));
}

void TSAddr::Read(TPStreamIn& is) {
    ReadFields(is, TMailRefs::Of(is.Context()), LetterForm::Stream, is.Box());
}

void TSAddr::WriteFolder(TBinOut& os, const TMailRefs& refs) const {
    WriteFields(os, refs);
}

void TSAddr::ReadFolder(TBinIn& is, const TMailRefs& refs, IMessageBox* box) {
    ReadFields(is, refs, LetterForm::Folder, box);
}

void TSAddr::WriteBackup(TBinOut& os) const {
    os.WriteFormatByte();
    os.WriteWord(kLiteral);
    os.WriteLongString(StoredAddress());
    os.WriteLongString(StoredName());
}

void TSAddr::ReadBackup(TBinIn& is, const TMailRefs& refs, const TInfoServ* service,
                        IMessageBox* box) {
    Clear();
    if (!ReadRecordFormat(is, LetterForm::Backup, box)) return;
    // The word must be consumed to reach the strings; its value is ignored.
    is.ReadWord();  // always 0: backups hold literal entries
    address_ = is.ReadLongString();
    name_ = is.ReadLongString();
    if (!is.Good() || !address_ || !refs.addressBook) return;
    if (const TPerson* p = refs.addressBook->FindByNameOrAddress(*address_, service)) {
        // The lookup has already used the address, so the strings can go: a letter saved under an
        // old name now shows the person's current one.
        Clear();
        person_ = p;
    }
}

}  // namespace tarnel
