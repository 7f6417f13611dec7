// Profile files: reads, writes and what a write keeps of the file.
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "tests/support/tempdir.h"

namespace tarnel {
namespace {

using test::TTempDir;

TEST(Profile, Reads) {
    struct Case {
        const char* name;
        const char* file;
        const char* section;
        const char* key;
        // Picks GetInt over GetString. In integer rows `def` and `want` hold decimal text that
        // std::stoi turns into numbers.
        bool integer;
        // The size counts the closing null as a C buffer would: 4 leaves "abc" of "abcdef", and 6
        // cuts the default to the five characters "AT&F|".
        int size;  // string reads: the buffer size
        const char* def;
        const char* want;
    } cases[] = {
        {"int-leading-digits", "[S]\nN=42abc\n", "S", "N", true, 0, "7", "42"},
        {"int-no-digits-is-zero", "[S]\nN=abc\n", "S", "N", true, 0, "7", "0"},
        {"int-empty-value-is-zero", "[S]\nN=\n", "S", "N", true, 0, "7", "0"},
        {"int-missing-key-gives-default", "[S]\nM=1\n", "S", "N", true, 0, "7", "7"},
        {"int-missing-file-gives-default", nullptr, "S", "N", true, 0, "75", "75"},
        {"int-spaces-around-value", "[S]\n N = 12 \n", "S", "N", true, 0, "7", "12"},
        {"names-match-case-insensitively", "[tarnelmail]\nwordwrap=60\n", "TarnelMail", "WordWrap",
         true, 0, "75", "60"},
        {"same-key-other-section-not-seen", "[A]\nK=1\n[B]\nK=2\n", "B", "K", true, 0, "7", "2"},
        {"key-before-any-section-not-seen", "K=1\n[S]\n", "S", "K", true, 0, "7", "7"},
        {"comment-is-not-a-key", "[S]\n;K=1\n", "S", "K", true, 0, "7", "7"},
        {"crlf-line-ends", "[S]\r\nK=ab\r\n", "S", "K", false, 80, "", "ab"},
        {"string-cut-to-size-minus-one", "[S]\nK=abcdef\n", "S", "K", false, 4, "", "abc"},
        {"string-default-cut-too", "[S]\n", "S", "K", false, 6, "AT&F|AT&C1&D2|", "AT&F|"},
        {"string-keeps-inner-equals", "[S]\nK=a=b\n", "S", "K", false, 80, "", "a=b"},
        {"string-quotes-dropped", "[S]\nK=\"x y\"\n", "S", "K", false, 80, "", "x y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        // A null `file` writes nothing, so the profile names a file that does not exist and the
        // read must fall back to the default.
        if (c.file) dir.Write("t.ini", c.file);
        TProfile p(dir.File("t.ini"));
        if (c.integer)
            EXPECT_EQ(p.GetInt(c.section, c.key, std::stoi(c.def)), std::stoi(c.want));
        else
            EXPECT_EQ(p.GetString(c.section, c.key, c.def, c.size), c.want);
    }
}

// The whole file is compared byte by byte after one write, so comments, blank lines and order all
// count. A key that is found keeps its own spelling: writing "WordWrap" over "wordwrap=75" gives
// "wordwrap=70". A new key goes after the last key of its section and before the blank line that
// follows, so Z=3 lands directly under X=1.
TEST(Profile, WritesKeepEverythingElse) {
    struct Case {
        const char* name;
        const char* before;  // null: no file
        const char* section;
        const char* key;
        std::optional<const char*> value;  // nullopt removes the key
        const char* after;
    } cases[] = {
        {"creates-file-and-section", nullptr, "TarnelMail", "WordWrap", "70",
         "[TarnelMail]\nWordWrap=70\n"},
        {"replaces-value-keeps-other-lines",
         "; settings\n[Polling]\nFetchAll=5\n\n[TarnelMail]\nwordwrap=75\nDefService=Home\n",
         "TARNELMAIL", "WordWrap", "70",
         "; settings\n[Polling]\nFetchAll=5\n\n[TarnelMail]\nwordwrap=70\nDefService=Home\n"},
        {"adds-key-at-end-of-its-section", "[A]\nX=1\n\n[B]\nY=2\n", "A", "Z", "3",
         "[A]\nX=1\nZ=3\n\n[B]\nY=2\n"},
        {"adds-section-after-the-others", "[A]\nX=1\n", "B", "Y", "2", "[A]\nX=1\n\n[B]\nY=2\n"},
        {"no-value-removes-the-key", "[A]\nX=1\nY=2\n", "a", "x", std::nullopt, "[A]\nY=2\n"},
        {"removing-a-missing-key-changes-nothing", "[A]\nX=1\n", "A", "Q", std::nullopt,
         "[A]\nX=1\n"},
        {"same-key-in-other-section-untouched", "[A]\nK=1\n[B]\nK=2\n", "B", "K", "9",
         "[A]\nK=1\n[B]\nK=9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        if (c.before) dir.Write("t.ini", c.before);
        TProfile p(dir.File("t.ini"));
        // A missing value is passed on as nullopt and not as an empty string, because nullopt is
        // what makes WriteString remove the key.
        std::optional<std::string_view> v;
        if (c.value) v = *c.value;
        // Removing a key that is not there counts as success too.
        EXPECT_TRUE(p.WriteString(c.section, c.key, v));
        EXPECT_EQ(dir.Read("t.ini"), c.after);
    }
}

// Section names match without regard to case, and a removed section takes its trailing blank line
// with it. Renaming "K old" to an existing "K new" drops the earlier "K new" with its Y=9 and Z=9
// and leaves only Y=2. When just the case changes, the old and new names match the same section,
// so dropping the target first would lose the keys; that row guards against it.
TEST(Profile, SectionsMoveAndGoWhole) {
    struct Case {
        const char* name;
        const char* before;
        const char* from;
        const char* to;  // null: remove `from`
        const char* after;
    } cases[] = {
        {"remove-keeps-the-others", "[A]\nX=1\n\n[K b]\nY=2\nZ=3\n\n[C]\nW=4\n", "k B", nullptr,
         "[A]\nX=1\n\n[C]\nW=4\n"},
        {"remove-every-copy", "[K]\nX=1\n[A]\nY=2\n[K]\nZ=3\n", "K", nullptr, "[A]\nY=2\n"},
        {"rename-keeps-its-place-and-keys", "[A]\nX=1\n[K old]\nY=2\n[C]\n", "K old", "K new",
         "[A]\nX=1\n[K new]\nY=2\n[C]\n"},
        {"rename-replaces-a-section-of-the-new-name", "[K new]\nY=9\nZ=9\n[K old]\nY=2\n", "K old",
         "K new", "[K new]\nY=2\n"},
        {"rename-of-case-only-keeps-the-keys", "[K old]\nY=2\n", "K old", "K OLD",
         "[K OLD]\nY=2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        dir.Write("t.ini", c.before);
        TProfile p(dir.File("t.ini"));
        // The null `to` of a row selects removal; both calls report success with true.
        EXPECT_TRUE(c.to ? p.RenameSection(c.from, c.to) : p.RemoveSection(c.from));
        EXPECT_EQ(dir.Read("t.ini"), c.after);
    }
    // Nothing to do writes nothing, so a profile that cannot be written is no failure then.
    TTempDir dir;
    // Neither the file nor its directory exists here, so any attempt to write would fail and show
    // up as a false result.
    TProfile missing(dir.File("missing-dir/t.ini"));
    EXPECT_TRUE(missing.RemoveSection("K"));
    EXPECT_TRUE(missing.RenameSection("K", "L"));
    // The calls must not have made the directory on the way either.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing-dir")));
}

TEST(Profile, WriteReplacesTheFileWhole) {
    TTempDir dir;
    dir.Write("t.ini", "[S]\nK=1\n");
    ::chmod(dir.File("t.ini").c_str(), 0600);
    // The inode number tells whether the file was replaced or written in place; the mode shows
    // what the replacement took over.
    struct stat before {};
    ::stat(dir.File("t.ini").c_str(), &before);
    TProfile p(dir.File("t.ini"));
    ASSERT_TRUE(p.WriteInt("S", "K", 2));
    struct stat after {};
    ::stat(dir.File("t.ini").c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
    EXPECT_EQ(after.st_mode & 0777, 0600u);  // keeping its permissions
    // The object that wrote must read the new value, not one it remembered from before.
    EXPECT_EQ(p.GetInt("S", "K", 0), 2);
    // Counts the directory's entries: t.ini alone gives 1, and a leftover from the write would
    // make it 2.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);  // no temporary file left behind
}

TEST(Profile, FailedWriteLeavesNothing) {
    TTempDir dir;
    // With an explicit path the missing parent directory is not created, so the write has nowhere
    // to go and must return false.
    TProfile p(dir.File("missing-dir/t.ini"));
    EXPECT_FALSE(p.WriteString("S", "K", "1"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing-dir")));
}

TEST(Profile, BareNameLivesInTheConfigDirectory) {
    TTempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    // A name without a slash is placed in the "tarnelmail" directory under XDG_CONFIG_HOME.
    TProfile p("tarnelmail.ini");
    EXPECT_EQ(p.Path(), dir.Path() + "/tarnelmail/tarnelmail.ini");
    // That directory is not there yet, so the first write has to create it, unlike the parent of
    // an explicit path.
    EXPECT_TRUE(p.WriteInt("TarnelMail", "WordWrap", 60));
    EXPECT_EQ(dir.Read("tarnelmail/tarnelmail.ini"), "[TarnelMail]\nWordWrap=60\n");
    // One slash is enough to make it a path, which is then used as given, relative or not.
    EXPECT_EQ(TProfile("sub/x.ini").Path(), "sub/x.ini");
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tarnel
