/*
 * Holds one correspondent and turns it into the text that lists show and the record that streams
 * carry. Names and addresses pass through StripAndCut when set and are cut again when read. The
 * display text is a cached copy, so changes to the name or the service end in RebuildDisplay; a
 * service renamed elsewhere needs that call from outside.
 */
#include "postoffice/person.h"

#include <functional>

#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "platform/textcut.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/infoserv.h"
#include "postoffice/mailrefs.h"

namespace tarnel {
namespace {
constexpr std::string_view kNowhere = "nowhere";

// Strips first and cuts second, so leading spaces use up none of the limit. "  Ann Lee " gives b =
// 2 and e = 8, hence 7 bytes, "Ann Lee"; text of spaces alone gives an empty string.
std::string StripAndCut(std::string_view s, size_t max) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return std::string(CutAtCharBoundary(s.substr(b, e - b + 1), max));
}

}  // namespace

TPerson::TPerson(std::optional<std::string_view> name, std::optional<std::string_view> address,
                 const TInfoServ* service)
    : service_(service) {
    if (name && address) {
        name_ = StripAndCut(*name, kNameMax);
        address_ = StripAndCut(*address, kAddressMax);
    }
    RebuildDisplay();
}

void TPerson::SetName(std::string_view name) {
    name_ = StripAndCut(name, kNameMax);
    RebuildDisplay();
}

void TPerson::SetAddress(std::string_view address) {
    address_ = StripAndCut(address, kAddressMax);
}

void TPerson::SetService(const TInfoServ* service) {
    service_ = service;
    RebuildDisplay();
}

void TPerson::RebuildDisplay() {
    // "Ann" without a service becomes "Ann [nowhere]". A name of 79 bytes plus the 3 bytes of " ["
    // and "]" leaves 77 for the service before the cut takes effect.
    std::string service = service_ ? service_->GetName() : std::string(kNowhere);
    display_ = std::string(CutAtCharBoundary(name_ + " [" + service + "]", kDisplayMax));
}

size_t TPerson::Hash() const {
    // Must use the name alone, because operator== compares nothing else and equal entries need
    // equal hashes.
    return std::hash<std::string>{}(name_);
}

void TPerson::Write(TPStreamOut& os) const {
    os.WriteFormatByte();
    os.WriteShortString(name_);
    os.WriteShortString(address_);
    os.WriteShortString(service_ ? service_->Name() : std::string(kNoServiceName));
}

void TPerson::Read(TPStreamIn& is) {
    uint8_t version = is.ReadFormatByte();
    if (!is.Good()) return;
    if (version != kFormatByte) {
        is.SetState(StreamState::Fail);
        if (IMessageBox* box = is.Box())
            ShowResourceMessage(*box, StringId::CorruptAddressBook, StringId::WarningCaption,
                                MB::IconExclamation);
        return;
    }
    name_ = std::string(CutAtCharBoundary(is.ReadShortString(), kNameMax));
    address_ = std::string(CutAtCharBoundary(is.ReadShortString(), kAddressMax));
    storedService_ = is.ReadShortString();
    const TIdxCollTInfoServ* postOffice = TMailRefs::Of(is.Context()).postOffice;
    service_ = postOffice && storedService_ != kNoServiceName
                   ? postOffice->FindByName(storedService_)
                   : nullptr;
    RebuildDisplay();
}

}  // namespace tarnel
