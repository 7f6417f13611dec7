// A letter's addresses: the entry list (sender, recipient, carbon copies) and the mail service the
// letter travels by (a post office member, not owned; null for none).
//
// A new address holds two empty entries; every read leaves at least two. The address is never a
// framed object: its letter writes it inline in one of the three forms (store/letterform.h). A
// service id that is not in the post office reads as no service; the backup form finds the
// service by exact name.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/colltsaddr.h"
#include "store/letterform.h"

namespace tarnel {

class TInfoServ;
class TPerson;
class TIdxCollTPerson;
class TMailRefs;

class TAddress {
  public:
    static constexpr size_t kSender = 0;
    static constexpr size_t kRecipient = 1;

    TAddress();
    TAddress(const TAddress& other);
    TAddress& operator=(const TAddress& other);

    // Sets entry `index` (growing the list as needed) as TSAddr::Set does, and makes `service` the
    // letter's service.
    void SetEntry(size_t index, std::optional<std::string_view> who,
                  std::optional<std::string_view> name, const TInfoServ* service,
                  const TIdxCollTPerson* book);

    size_t Count() const { return entries_->Count(); }
    // Entries past the end read as an empty entry.
    const TSAddr& Entry(size_t index) const;
    std::string DisplayName(size_t index) const { return Entry(index).DisplayName(); }
    std::string Address(size_t index) const { return Entry(index).Address(); }
    bool IsLinked(size_t index) const { return Entry(index).IsLinked(); }
    bool RefersTo(size_t index, const TPerson* person) const {
        return Entry(index).RefersTo(person);
    }
    // Drops the carbon copies (every entry from 2 on).
    void ClearCarbonCopies() { entries_->Truncate(2); }
    // Turns every entry linked to `person` into a literal copy; returns how many there were.
    int UnlinkPerson(const TPerson* person);

    const TInfoServ* Service() const { return service_; }
    void SetService(const TInfoServ* service) { service_ = service; }
    // The service id the address was read with (0xFFFF for none or the backup form), for listings.
    uint16_t StoredServiceId() const { return storedServiceId_; }

    bool operator==(const TAddress& other) const;
    // For entries 0 and 1: an empty template entry matches anything, another only an entry with
    // the same Address(); a template with a service matches only that service.
    bool Matches(const TAddress& pattern) const;

    void WriteStream(TPStreamOut& os) const;
    void ReadStream(TPStreamIn& is);
    void WriteFolder(TBinOut& os, const TMailRefs& refs) const;
    void ReadFolder(TBinIn& is, const TMailRefs& refs, IMessageBox* box);
    void WriteBackup(TBinOut& os) const;
    void ReadBackup(TBinIn& is, const TMailRefs& refs, IMessageBox* box);

  private:
    void Reset();

    std::unique_ptr<TCollTSAddr> entries_;
    const TInfoServ* service_ = nullptr;
    uint16_t storedServiceId_ = 0xFFFF;
};

}  // namespace tarnel
