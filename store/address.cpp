/*
 * Keeps a letter's entry list beside its mail service and carries both through the stream, folder
 * and backup forms. Each reader starts from Reset, checks the record format and finishes with at
 * least two entries, so a read that fails still leaves a usable address. The stream and folder
 * forms put the service id after the entries and look it up in the post office. The backup form
 * puts the service name first, because its entries are read with that service in hand.
 */
#include "store/address.h"

#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/mailrefs.h"

namespace tarnel {
namespace {

constexpr size_t kMinEntries = 2;
// The smallest entry record of each plain form: format byte, linked word and either an id or two
// absent long strings.
constexpr size_t kMinFolderEntry = 1 + 2 + 2;
constexpr size_t kMinBackupEntry = 1 + 2 + 2 + 2;

// Null covers three cases alike: no post office, kNoId, and an id the post office does not know.
// The readers keep the raw id in storedServiceId_, so an unknown one can still be listed.
const TInfoServ* ServiceById(const TMailRefs& refs, uint16_t id) {
    return refs.postOffice && id != kNoId ? refs.postOffice->FindById(id) : nullptr;
}

// A service that is not a member of the post office is written as kNoId, the same as none.
uint16_t IdOfService(const TMailRefs& refs, const TInfoServ* service) {
    int id = service && refs.postOffice ? refs.postOffice->IdOf(service) : -1;
    return id < 0 ? kNoId : static_cast<uint16_t>(id);
}

}  // namespace

TAddress::TAddress() {
    Reset();
}

TAddress::TAddress(const TAddress& other) : entries_(std::make_unique<TCollTSAddr>()) {
    *this = other;
}

// The new list is built aside and swapped in last, so an exception while copying leaves this
// address as it was. Entries are copied one by one; the service pointer is shared because it is
// not owned.
TAddress& TAddress::operator=(const TAddress& other) {
    if (this == &other) return *this;
    auto copy = std::make_unique<TCollTSAddr>();
    for (const auto& e : *other.entries_)
        copy->Add(std::make_unique<TSAddr>(*e));
    entries_ = std::move(copy);
    service_ = other.service_;
    return *this;
}

void TAddress::Reset() {
    entries_ = std::make_unique<TCollTSAddr>();
    entries_->EnsureCount(kMinEntries);
    service_ = nullptr;
    storedServiceId_ = kNoId;
}

void TAddress::SetEntry(size_t index, std::optional<std::string_view> who,
                        std::optional<std::string_view> name, const TInfoServ* service,
                        const TIdxCollTPerson* book) {
    entries_->EnsureCount(index + 1);
    entries_->At(index).Set(who, name, service, book);
    // There is one service for the whole letter, so the last SetEntry call decides it, and a null
    // service clears it.
    service_ = service;
}

const TSAddr& TAddress::Entry(size_t index) const {
    // The static object keeps the returned reference valid for an index past the end.
    static const TSAddr empty;
    return index < entries_->Count() ? entries_->At(index) : empty;
}

int TAddress::UnlinkPerson(const TPerson* person) {
    int n = 0;
    for (const auto& e : *entries_)
        if (e->Unlink(person)) ++n;
    return n;
}

bool TAddress::operator==(const TAddress& other) const {
    if (service_ != other.service_ || Count() != other.Count()) return false;
    for (size_t i = 0; i < Count(); ++i)
        if (!(entries_->At(i) == other.entries_->At(i))) return false;
    return true;
}

// Only addresses and the service count: display names and carbon copies are not compared.
bool TAddress::Matches(const TAddress& pattern) const {
    for (size_t i : {kSender, kRecipient}) {
        const TSAddr& p = pattern.Entry(i);
        if (!p.IsEmpty() && p.Address() != Address(i)) return false;
    }
    return !pattern.service_ || pattern.service_ == service_;
}

void TAddress::WriteStream(TPStreamOut& os) const {
    os.WriteFormatByte();
    os.WritePointer(entries_.get());
    os.WriteWord(IdOfService(TMailRefs::Of(os.Context()), service_));
}

void TAddress::ReadStream(TPStreamIn& is) {
    Reset();
    if (!ReadRecordFormat(is, LetterForm::Stream, is.Box())) return;
    if (std::unique_ptr<TCollTSAddr> list = is.ReadOwned<TCollTSAddr>()) {
        // The list stays in the stream's table: later references to it are the letter's own.
        entries_ = std::move(list);
        // A null list in the stream keeps the two empty entries made by Reset; a shorter list is
        // padded here.
        entries_->EnsureCount(kMinEntries);
    }
    uint16_t id = is.ReadWord();
    // A word that could not be read must not pass for an id, so the service stays null.
    if (!is.Good()) return;
    storedServiceId_ = id;
    service_ = ServiceById(TMailRefs::Of(is.Context()), id);
}

void TAddress::WriteFolder(TBinOut& os, const TMailRefs& refs) const {
    os.WriteFormatByte();
    os.WriteWord(static_cast<uint16_t>(Count()));
    for (const auto& e : *entries_)
        e->WriteFolder(os, refs);
    os.WriteWord(IdOfService(refs, service_));
}

void TAddress::ReadFolder(TBinIn& is, const TMailRefs& refs, IMessageBox* box) {
    Reset();
    if (!ReadRecordFormat(is, LetterForm::Folder, box)) return;
    uint16_t count = is.ReadWord();
    if (!is.Good()) return;
    // Bounds the loop by the bytes at hand before anything is allocated: a count of 100 needs at
    // least 100 * 5 = 500 bytes.
    if (static_cast<size_t>(count) * kMinFolderEntry > is.Remaining()) {
        RecordCorrupt(is, LetterForm::Folder, box);
        return;
    }
    // Removes the two placeholders from Reset; otherwise the sender read first would land at index
    // 2.
    entries_->Clear();
    for (uint16_t i = 0; i < count && is.Good(); ++i) {
        auto e = std::make_unique<TSAddr>();
        e->ReadFolder(is, refs, box);
        // An entry cut off halfway is dropped, while those read before it stay.
        if (is.Good()) entries_->Add(std::move(e));
    }
    entries_->EnsureCount(kMinEntries);
    uint16_t id = is.ReadWord();
    if (!is.Good()) return;
    storedServiceId_ = id;
    service_ = ServiceById(refs, id);
}

void TAddress::WriteBackup(TBinOut& os) const {
    os.WriteFormatByte();
    if (service_)
        os.WriteLongString(service_->Name());
    else
        os.WriteLongString(nullptr);
    os.WriteWord(static_cast<uint16_t>(Count()));
    for (const auto& e : *entries_)
        e->WriteBackup(os);
}

void TAddress::ReadBackup(TBinIn& is, const TMailRefs& refs, IMessageBox* box) {
    Reset();
    if (!ReadRecordFormat(is, LetterForm::Backup, box)) return;
    std::optional<std::string> serviceName = is.ReadLongString();
    uint16_t count = is.ReadWord();
    if (!is.Good()) return;
    if (static_cast<size_t>(count) * kMinBackupEntry > is.Remaining()) {
        RecordCorrupt(is, LetterForm::Backup, box);
        return;
    }
    // Found before the loop because each entry's ReadBackup takes it. No id is stored in this
    // form, so storedServiceId_ stays kNoId.
    service_ = refs.postOffice ? refs.postOffice->FindByName(serviceName) : nullptr;
    entries_->Clear();
    for (uint16_t i = 0; i < count && is.Good(); ++i) {
        auto e = std::make_unique<TSAddr>();
        e->ReadBackup(is, refs, service_, box);
        if (is.Good()) entries_->Add(std::move(e));
    }
    entries_->EnsureCount(kMinEntries);
}

}  // namespace tarnel
