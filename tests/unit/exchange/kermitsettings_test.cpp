// A call's Kermit settings from the profile: defaults, the [Kermit] section, a service's own
// section before it, and values out of range.
#include "exchange/kermitsettings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/profile.h"
#include "support/tempdir.h"

namespace tarnel::test {
namespace {

// Checks how Kermit settings are read for a service and how they are saved back. Reading looks in
// the service's own section, then in [Kermit], then falls back to defaults; saving writes only the
// service's section. The first test reads a table of profiles, the second saves twice more over
// one profile and reads it back after changes.
TEST(KermitSettings, FromTheProfileForTheService) {
    struct Row {
        const char* name;
        std::string profile;
        int packetLength, window;
        // The default lets rows that expect no minimal prefixing leave the field out.
        bool streaming, minimalPrefix = false;
    } rows[] = {
        {"nothing-set", "", 0, 1, false},
        {"every-service",
         "[Kermit]\nPacketLength=4000\nWindow=16\nStreaming=1\nControlPrefix=Minimal\n", 4000, 16,
         true, true},
        {"own-section-first",
         "[Kermit]\nWindow=16\nStreaming=1\nControlPrefix=minimal\n[Kermit Main Board]\nWindow=4\n"
         "Streaming=0\nControlPrefix=all\n",
         0, 4, false},
        {"another-service-section", "[Kermit Other]\nWindow=4\nControlPrefix=minimal\n", 0, 1,
         false},
        {"out-of-range", "[Kermit]\nPacketLength=9\nWindow=32\nStreaming=2\nControlPrefix=none\n",
         0, 1, false},
        {"upper-bounds", "[Kermit]\nPacketLength=9024\nWindow=31\n", 9024, 31, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TTempDir dir;
        WriteFileBytes(dir / "t.ini", r.profile);
        TProfile profile(dir / "t.ini");
        // The name selects [Kermit Main Board]. In "own-section-first" its window of 4 wins over
        // 16, and its Streaming=0 over 1.
        TKermitSettings s = TKermitSettings::ForService(&profile, "Main Board");
        EXPECT_EQ(s.packetLength, r.packetLength);
        EXPECT_EQ(s.window, r.window);
        EXPECT_EQ(s.streaming, r.streaming);
        EXPECT_EQ(s.minimalPrefix, r.minimalPrefix);
    }
    // Without a profile the defaults apply, here a window of 1.
    TKermitSettings none = TKermitSettings::ForService(nullptr, "Main Board");
    EXPECT_EQ(none.window, 1);
}

// Saving keeps in the service's section only what differs from [Kermit]: a value that agrees is
// removed, so that a later change to [Kermit] reaches the service.
TEST(KermitSettings, SavedForTheServiceKeepOnlyWhatDiffers) {
    TTempDir dir;
    WriteFileBytes(dir / "t.ini",
                   "[Kermit]\nWindow=16\n[Kermit Main Board]\nWindow=4\nStreaming=1\n"
                   "[Kermit Other]\nWindow=8\n");
    TProfile profile(dir / "t.ini");
    TKermitSettings s;
    // Below the lower bound: saving raises it to 10, whereas a 9 read from a profile falls back to
    // the default 0.
    s.packetLength = 5;
    s.window = 16;
    s.streaming = false;
    ASSERT_TRUE(s.SaveForService(profile, "Main Board"));
    EXPECT_EQ(profile.GetInt("Kermit Main Board", "PacketLength", -1), 10);
    EXPECT_FALSE(profile.HasKey("Kermit Main Board", "Window"));
    // [Kermit] has no Streaming line, so false is compared with the default and, being equal, is
    // removed.
    EXPECT_FALSE(profile.HasKey("Kermit Main Board", "Streaming"));
    EXPECT_EQ(profile.GetInt("Kermit Other", "Window", -1), 8);
    TKermitSettings back = TKermitSettings::ForService(&profile, "Main Board");
    EXPECT_EQ(back.packetLength, 10);
    EXPECT_EQ(back.window, 16);
    EXPECT_FALSE(back.streaming);

    s.window = 31;
    s.streaming = true;
    s.minimalPrefix = true;
    ASSERT_TRUE(s.SaveForService(profile, "Main Board"));
    back = TKermitSettings::ForService(&profile, "Main Board");
    EXPECT_EQ(back.window, 31);
    EXPECT_TRUE(back.streaming);
    EXPECT_TRUE(back.minimalPrefix);
    EXPECT_FALSE(TKermitSettings::ForService(&profile, "Other").minimalPrefix);
    // Back to what [Kermit] yields for this service, so the next save must take the key out again.
    s.minimalPrefix = false;
    ASSERT_TRUE(s.SaveForService(profile, "Main Board"));
    EXPECT_FALSE(profile.HasKey("Kermit Main Board", "ControlPrefix"));
    EXPECT_EQ(TKermitSettings::ForService(&profile, "Other").window, 8);
}

}  // namespace
}  // namespace tarnel::test
