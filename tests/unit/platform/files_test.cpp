// Temporary files, the data paths and the single-copy lock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/datapaths.h"
#include "platform/singlecopylock.h"
#include "platform/tempfile.h"
#include "tests/support/tempdir.h"

namespace tarnel {
namespace {

using test::TTempDir;

TEST(TempFile, CreatesDistinctPrivateFilesWithThePrefix) {
    TTempDir dir;
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
    // MakeTempFile has to look up TMPDIR when it is called, since the variable is set only just
    // before.
    std::string a = MakeTempFile("mai");
    std::string b = MakeTempFile("mai");
    // Each slash turns into an underscore, so "../x/" begins a plain file name, ".._x_".
    std::string c = MakeTempFile("../x/");
    ::unsetenv("TMPDIR");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(dir.Path() + "/mai", 0), 0u);
    EXPECT_EQ(c.rfind(dir.Path() + "/.._x_", 0), 0u);  // a prefix cannot leave the directory
    struct stat st {};
    // The file must already exist, empty, when its name is returned.
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DataPaths, TheFourFilesInTheDataDirectory) {
    // A trailing slash on the directory must not lead to a doubled slash in the paths.
    for (const char* dir : {"/data/mail", "/data/mail/"}) {
        TDataPaths p = TDataPaths::In(dir);
        EXPECT_EQ(p.desktop, "/data/mail/_mail.dsk");
        EXPECT_EQ(p.addressBook, "/data/mail/addrbook.dat");
        EXPECT_EQ(p.postOffice, "/data/mail/postoffc.dat");
        EXPECT_EQ(p.desktopLetters, "/data/mail/letters.dat");
        EXPECT_EQ(p.DataFile("folders.dir"), "/data/mail/folders.dir");
    }
}

TEST(SingleCopyLock, SecondCopyFindsItTakenUntilTheFirstEnds) {
    TTempDir dir;
    // Held by pointer so that reset() can end this copy in mid-test; its destructor gives up the
    // lock.
    auto first = std::make_unique<TSingleCopyLock>(dir.Path());
    EXPECT_EQ(first->Acquire(), TSingleCopyLock::Result::Acquired);
    // Both copies live in one process, so the lock has to conflict between two objects and not
    // just between two processes.
    TSingleCopyLock second(dir.Path());
    EXPECT_EQ(second.Acquire(), TSingleCopyLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.Held());
    first.reset();
    // The object that was refused can simply ask again; a failed Acquire does not spoil it.
    EXPECT_EQ(second.Acquire(), TSingleCopyLock::Result::Acquired);
}

TEST(SingleCopyLock, UnusableDirectorySaysSo) {
    TTempDir dir;
    // The parent directories are missing, which must be told apart from a lock that another copy
    // holds.
    TSingleCopyLock lock(dir.File("no/such/dir"));
    EXPECT_EQ(lock.Acquire(), TSingleCopyLock::Result::Unavailable);
}

TEST(SingleCopyLock, LivesInTheRuntimeDirectory) {
    TTempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    // The stat below needs the directory to exist, so naming it is not enough: it must also be
    // created, open to its owner alone.
    EXPECT_EQ(RuntimeDirectory(true), dir.Path() + "/tarnelmail");
    struct stat st {};
    ASSERT_EQ(::stat((dir.Path() + "/tarnelmail").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace tarnel
