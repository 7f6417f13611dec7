// An address-book entry: a correspondent's name, mail address and the service that reaches them.
//
// Name (at most 79 bytes) and address (127) are kept without leading or trailing spaces; the
// display text shown in lists is "name [service]", with "nowhere" for an entry without service
// (at most 159 bytes). The service is a post office member, not owned.
//
// Stored form ("TPerson"): version byte 0x10, name, address and the service's name ("--" for
// none) as short strings. The reader finds the service by name in the post office of the stream's
// TMailRefs; a name that is not there (or "--") gives no service. Any other version byte is a
// damaged file (message 91); nothing more of the record is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "stream/pstream.h"

namespace tarnel {

class TInfoServ;

class TPerson : public TPersistent {
  public:
    static constexpr const char* kStreamableName = "TPerson";
    static constexpr int kClassId = 266;
    static constexpr size_t kNameMax = 79;
    static constexpr size_t kAddressMax = 127;
    static constexpr size_t kDisplayMax = 159;
    static constexpr const char* kNoServiceName = "--";

    TPerson() { RebuildDisplay(); }
    // Both name and address must be given, else both are empty.
    TPerson(std::optional<std::string_view> name, std::optional<std::string_view> address,
            const TInfoServ* service);

    // The name; while an edit is open (SetEditName), the edited name.
    std::string GetName() const { return editName_ ? *editName_ : name_; }
    // Strips spaces at both ends and rebuilds the display text.
    void SetName(std::string_view name);
    void SetEditName(std::optional<std::string> name) { editName_ = std::move(name); }

    const std::string& Name() const { return name_; }
    const std::string& Address() const { return address_; }
    void SetAddress(std::string_view address);
    const TInfoServ* Service() const { return service_; }
    void SetService(const TInfoServ* service);
    const std::string& DisplayText() const { return display_; }
    // Rebuilds the display text from the name and the service's current name.
    void RebuildDisplay();

    // The service name the record was read with (for listings of files without a post office).
    const std::string& StoredServiceName() const { return storedService_; }

    bool operator==(const TPerson& other) const { return name_ == other.name_; }
    size_t Hash() const;

    std::string StreamableName() const override { return kStreamableName; }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  private:
    std::string name_, address_, display_, storedService_;
    std::optional<std::string> editName_;
    const TInfoServ* service_ = nullptr;
};

}  // namespace tarnel
