// Settings: the key table's defaults and types, FixedFont and WordWrap, the idle tick.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include "app/displaysettings.h"
#include "app/fixedfont.h"
#include "app/idletick.h"
#include "tests/support/tempdir.h"

namespace tarnel {
namespace {

using test::TTempDir;

// The file is never written, so the values come from the key table alone.
TEST(Settings, DefaultsWhenMissingOrEmptyFile) {
    TTempDir dir;
    TSettings s(TProfile(dir.File("tarnelmail.ini")));
    EXPECT_EQ(s.GetString(Setting::FixedFont), "");
    EXPECT_EQ(s.WordWrap(), 75);
    EXPECT_EQ(s.ModemInitString(), "AT&F|AT&C1&D2|");
    EXPECT_EQ(s.GetInt(Setting::RedialCount), 0);
    EXPECT_EQ(s.GetString(Setting::DefService), "");
    EXPECT_EQ(s.GetString(Setting::DefFolder), "");
    EXPECT_EQ(s.GetInt(Setting::DiscardLetters), 0);
    EXPECT_EQ(s.GetInt(Setting::AlwaysFetch), 1);
    EXPECT_EQ(s.GetInt(Setting::ConfirmLetterDelete), 1);
    EXPECT_EQ(s.GetInt(Setting::PollFetchDefault), 0);
    EXPECT_EQ(s.GetInt(Setting::PollFetchAll), 0);
    EXPECT_EQ(s.GetInt(Setting::PollAnnounce), 0);
}

// Numbers are read from their leading digits: "60x" gives 60, while "yes" has none and gives 0.
TEST(Settings, KeysLiveInTheirSectionsAndReadBackTyped) {
    TTempDir dir;
    dir.Write("t.ini", "[TarnelMail]\nWordWrap=60x\nDefService=" + std::string(100, 's') +
                           "\nAlwaysFetch=yes\n[Polling]\nFetchAll=15\nAnnounce=1\n");
    TSettings s(TProfile(dir.File("t.ini")));
    EXPECT_EQ(s.WordWrap(), 60);
    // The size includes one place that the text cannot use, so the 100 characters in the file come
    // back as 80 - 1 = 79, and below as 40 - 1 = 39.
    EXPECT_EQ(s.GetString(Setting::DefService).size(), 79u);      // the table's 80
    EXPECT_EQ(s.GetString(Setting::DefService, 40).size(), 39u);  // a reader with its own size
    EXPECT_EQ(s.GetInt(Setting::AlwaysFetch), 0);                 // not digits: 0, not the default
    EXPECT_EQ(s.GetInt(Setting::PollFetchAll), 15);
    EXPECT_EQ(s.GetText(Setting::PollAnnounce), "1");

    ASSERT_TRUE(s.WriteYesNo(Setting::DiscardLetters, true));
    ASSERT_TRUE(s.WriteInt(Setting::PollFetchDefault, 30));
    // A new key goes at the end of its own section, even with another section following. The other
    // lines stay as they were, including "60x" and the full 100 characters, so reading a value
    // shortened or converted does not change the file.
    EXPECT_EQ(dir.Read("t.ini"),
              "[TarnelMail]\nWordWrap=60x\nDefService=" + std::string(100, 's') +
                  "\nAlwaysFetch=yes\nDiscardLetters=1\n[Polling]\nFetchAll=15\nAnnounce=1\n"
                  "FetchDefault=30\n");
    // Names are matched without regard to case. The check for null has to come first because the
    // next line dereferences the result.
    ASSERT_NE(FindSettingKey("wordwrap"), nullptr);
    EXPECT_EQ(FindSettingKey("wordwrap")->setting, Setting::WordWrap);
    EXPECT_EQ(FindSettingKey("Nothing"), nullptr);
}

// Only the empty setting selects the system font. A size that is missing or not a number falls
// back to 12; otherwise the leading digits count, so " 9pt" gives 9 and "10,20" gives 10. The
// height is the negated size.
TEST(FixedFont, Parsing) {
    struct Case {
        const char* setting;
        bool system;
        const char* face;
        int height;
    } cases[] = {
        {"", true, "", -12},
        {"Courier New,15", false, "Courier New", -15},
        {"Courier New", false, "Courier New", -12},
        {"Courier New,abc", false, "Courier New", -12},
        {"Courier New,", false, "Courier New", -12},
        {"Courier New, 9pt", false, "Courier New", -9},
        {"A,10,20", false, "A", -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        TFixedFont f = TFixedFont::Parse(c.setting);
        EXPECT_EQ(f.system, c.system);
        EXPECT_EQ(f.face, c.face);
        EXPECT_EQ(f.Height(), c.height);
    }
}

TEST(DisplaySettings, WordWrapAndLetterWidth) {
    TTempDir dir;
    TSettings s(TProfile(dir.File("t.ini")));
    EXPECT_EQ(TDisplaySettings::Read(s).wordWrap, 75);
    // 99999 is capped at 32767, the largest signed 16-bit value.
    s.WriteString(Setting::WordWrap, "99999");
    EXPECT_EQ(TDisplaySettings::Read(s).wordWrap, 32767);
    s.WriteString(Setting::FixedFont, "Mono,11");
    EXPECT_EQ(TDisplaySettings::Read(s).font.face, "Mono");
    // 75 columns of 8 make 600, to which 16, 4 and another 8 are added.
    EXPECT_EQ(LetterWindowWidth(16, 8, 75, 4), 16 + 600 + 4 + 8);
}

// One object goes through all steps in order, so each result depends on the ticks before it.
// Minutes are tick / 60000: 59999 is still minute 0 and 60000 is minute 1. The last tick before
// the wrap lies in minute 71582 and tick 5 in minute 0, so a minute is new when it differs from
// the last one, not when it is greater.
TEST(IdleTick, OncePerMinuteAcrossTheWrap) {
    struct Step {
        uint32_t tick;
        bool due;
    } steps[] = {
        {0, false},          {59999, false},       {60000, true},
        {60001, false},      {119999, false},      {180000, true},  // a skipped minute: once
        {4294967295u, true}, {4294967295u, false},  // the last minute before the wrap
        {5, true},           {59000, false},        // minute 0 after the wrap is a new minute
        {60000, true},
    };
    TIdleTick tick;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tick);
        EXPECT_EQ(tick.Due(s.tick), s.due);
    }
}

}  // namespace
}  // namespace tarnel
