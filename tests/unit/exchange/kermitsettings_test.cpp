// A call's Kermit settings from the profile: defaults, the [Kermit] section, a service's own
// section before it, and values out of range.
#include "exchange/kermitsettings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/profile.h"
#include "support/tempdir.h"

namespace tarnel::test {
namespace {

TEST(KermitSettings, FromTheProfileForTheService) {
    struct Row {
        const char* name;
        std::string profile;
        int packetLength, window;
        bool streaming;
    } rows[] = {
        {"nothing-set", "", 0, 1, false},
        {"every-service", "[Kermit]\nPacketLength=4000\nWindow=16\nStreaming=1\n", 4000, 16, true},
        {"own-section-first",
         "[Kermit]\nWindow=16\nStreaming=1\n[Kermit Main Board]\nWindow=4\nStreaming=0\n", 0, 4,
         false},
        {"another-service-section", "[Kermit Other]\nWindow=4\n", 0, 1, false},
        {"out-of-range", "[Kermit]\nPacketLength=9\nWindow=32\nStreaming=2\n", 0, 1, false},
        {"upper-bounds", "[Kermit]\nPacketLength=9024\nWindow=31\n", 9024, 31, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TTempDir dir;
        WriteFileBytes(dir / "t.ini", r.profile);
        TProfile profile(dir / "t.ini");
        TKermitSettings s = TKermitSettings::ForService(&profile, "Main Board");
        EXPECT_EQ(s.packetLength, r.packetLength);
        EXPECT_EQ(s.window, r.window);
        EXPECT_EQ(s.streaming, r.streaming);
    }
    TKermitSettings none = TKermitSettings::ForService(nullptr, "Main Board");
    EXPECT_EQ(none.window, 1);
}

}  // namespace
}  // namespace tarnel::test
