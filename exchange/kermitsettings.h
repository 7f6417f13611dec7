// How a call's Kermit transfers are tuned: read from the profile for the service called.
//
//   [Kermit]                  for every service
//   PacketLength=0            the longest packet, 10..9024; 0: what the line carries in two
//                             seconds (a peer that does not offer long packets gets 94)
//   Window=1                  the sliding window offered, 1..31; 1: each packet waits for its
//                             acknowledgement
//   Streaming=0               1: offer streaming (no acknowledgements at all); only for a
//                             connection that loses nothing, such as a modem with error
//                             correction or a network link
//   ControlPrefix=all         which control characters the data we send prefixes: "all", or
//                             "minimal" (a few: NUL, SOH, CR, LF and the like, and XON/XOFF
//                             on software flow control; for a link that carries every other
//                             byte as it is)
//   [Kermit NAME]             the same keys for the service NAME alone, before [Kermit]
//
// Values out of range are taken as the default. Every value is an offer: a peer that does not
// make the same offer gets the plain exchange.
//
// Saving a service's settings writes to its own section only the values that differ from
// [Kermit] and removes the others, so that the service follows [Kermit] wherever it agrees. A
// service's section goes with it: renamed with the service, removed when it is deleted, so that
// neither the new name loses the settings nor a later service of the old name finds them.
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

class TProfile;

struct TKermitSettings {
    static constexpr std::string_view kSection = "Kermit";

    int packetLength = 0;
    int window = 1;
    bool streaming = false;
    bool minimalPrefix = false;  // ControlPrefix=minimal

    // The settings for the service `serviceName` (null profile: the defaults).
    static TKermitSettings ForService(const TProfile* profile, std::string_view serviceName);

    // Writes these settings as those of `serviceName` (see above); a packet length of 1 to 9 is
    // stored as 10. False when the profile could not be written.
    bool SaveForService(TProfile& profile, std::string_view serviceName) const;

    // The service `from` is now called `to`: its own section follows it. False when the profile
    // could not be written.
    static bool RenameService(TProfile& profile, std::string_view from, std::string_view to);
    // The service is gone: its own section goes too. False when the profile could not be written.
    static bool ForgetService(TProfile& profile, std::string_view serviceName);
    // "Kermit NAME", the section of one service.
    static std::string SectionOf(std::string_view serviceName);
};

}  // namespace tarnel
