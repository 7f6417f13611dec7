// One address entry of a letter: literal (an address and a name) or linked to an address-book
// person, whose current name and address it then shows.
//
// Address() is the address, or "Nobody" when there is none; DisplayName() the name when there is
// one (even empty), else Address(). An entry without an address is empty.
//
// Stored forms: see store/letterform.h. A stream- or folder-form entry whose person id is not in
// the address book reads as the literal entry address "" and name "Nobody". A backup-form entry is
// read literal and then, when it has an address, linked to the person of the letter's service
// whose name or address is that address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/letterform.h"
#include "stream/pstream.h"

namespace tarnel {

class TPerson;
class TInfoServ;
class TIdxCollTPerson;
class TMailRefs;

class TSAddr : public TPersistent {
  public:
    static constexpr const char* kStreamableName = "TSAddr";

    TSAddr() = default;
    TSAddr(std::optional<std::string> address, std::optional<std::string> name)
        : address_(std::move(address)), name_(std::move(name)) {}

    // Links to the first person of `service` (any service when null) in `book` whose name or
    // address is `who`; else the entry becomes literal with copies of who and name.
    void Set(std::optional<std::string_view> who, std::optional<std::string_view> name,
             const TInfoServ* service, const TIdxCollTPerson* book);

    bool IsLinked() const { return person_ != nullptr; }
    const TPerson* Person() const { return person_; }
    bool RefersTo(const TPerson* person) const { return person && person_ == person; }
    // Turns an entry linked to `person` into a literal copy of the person's name and address.
    // Returns whether it was linked to them.
    bool Unlink(const TPerson* person);

    std::optional<std::string> StoredAddress() const;
    std::optional<std::string> StoredName() const;
    std::string Address() const;
    std::string DisplayName() const;
    bool IsEmpty() const { return !StoredAddress().has_value(); }
    // The person id the entry was read with (0xFFFF for a literal record), for listings.
    uint16_t StoredPersonId() const { return storedId_; }

    bool operator==(const TSAddr& other) const {
        return DisplayName() == other.DisplayName() && Address() == other.Address();
    }

    std::string StreamableName() const override { return kStreamableName; }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

    void WriteFolder(TBinOut& os, const TMailRefs& refs) const;
    void ReadFolder(TBinIn& is, const TMailRefs& refs, IMessageBox* box);
    void WriteBackup(TBinOut& os) const;
    // `service`: the letter's service, within which the entry is looked up.
    void ReadBackup(TBinIn& is, const TMailRefs& refs, const TInfoServ* service, IMessageBox* box);

  private:
    void WriteFields(TBinOut& os, const TMailRefs& refs) const;
    void ReadFields(TBinIn& is, const TMailRefs& refs, LetterForm form, IMessageBox* box);
    void Clear();

    const TPerson* person_ = nullptr;
    std::optional<std::string> address_;
    std::optional<std::string> name_;
    uint16_t storedId_ = 0xFFFF;
};

}  // namespace tarnel
