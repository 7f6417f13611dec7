// What long writes do besides writing: blocks reserved ahead and given back, and the cache of a
// file about to be replaced dropped, neither changing a byte of any file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/atomicwriter.h"
#include "platform/cachedrop.h"
#include "platform/filereserve.h"
#include "platform/writebehind.h"
#include "tests/support/tempdir.h"

namespace tarnel {
namespace {

using test::TTempDir;

constexpr size_t kMiB = 1024 * 1024;
// Blocks a file may hold past its bytes without anything reserved (the last block, the extent
// tree); a reserved stretch is at least TFileReserve::kStretch.
constexpr size_t kSlack = 64 * 1024;

std::string Bytes(size_t size, char seed) {
    std::string s(size, 0);
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + i * 7 + i / 4093);
    return s;
}

size_t Allocated(int fd) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    return static_cast<size_t>(st.st_blocks) * 512;
}

size_t Allocated(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return static_cast<size_t>(st.st_blocks) * 512;
}

// The share of the file's pages in the page cache.
double Cached(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    struct stat st {};
    ::fstat(fd, &st);
    const size_t size = static_cast<size_t>(st.st_size), page = ::sysconf(_SC_PAGESIZE);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    EXPECT_NE(map, MAP_FAILED);
    std::vector<unsigned char> in((size + page - 1) / page);
    EXPECT_EQ(::mincore(map, size, in.data()), 0);
    ::munmap(map, size);
    size_t resident = 0;
    for (unsigned char c : in)
        resident += c & 1;
    return double(resident) / double(in.size());
}

// Written, read back whole (so cached) and on disk (so its pages are clean).
void WriteCached(const TTempDir& dir, const std::string& name, const std::string& bytes) {
    dir.Write(name, bytes);
    const int fd = ::open(dir.File(name).c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
    EXPECT_EQ(dir.Read(name), bytes);
}

// Appends of 256 KiB from `from` to `to` with the reserve told of each; what is held past the
// file's end before and after Release, and whether the bytes are those written.
TEST(FileReserve, ReservesAheadOfLongWritesOnlyAndGivesBackWhatIsLeft) {
    struct TCase {
        const char* what;
        size_t from, to;
        bool reserves;
    } cases[] = {
        {"a short file", 0, kMiB - 4096, false},
        {"a long file", 0, 3 * kMiB + 1000, true},
        {"a short append to a long file", 3 * kMiB, 3 * kMiB + kMiB / 2, false},
        {"a long append to a long file", 3 * kMiB, 5 * kMiB + 77, true},
        {"a file longer than a stretch", 0, TFileReserve::kStretch + 3 * kMiB, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir dir;
        const std::string bytes = Bytes(c.to, 'a');
        dir.Write("f", bytes.substr(0, c.from));
        const int fd = ::open(dir.File("f").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        TFileReserve reserve;
        reserve.Reset(c.from);
        size_t ahead = 0;
        for (size_t at = c.from; at < c.to;) {
            const size_t n = std::min<size_t>(256 * 1024, c.to - at);
            ASSERT_EQ(::write(fd, bytes.data() + at, n), ssize_t(n));
            at += n;
            reserve.Written(fd, at);
            ahead = std::max(ahead, Allocated(fd) > at ? Allocated(fd) - at : 0);
        }
        if (c.reserves)
            EXPECT_GE(ahead, TFileReserve::kStretch / 2);
        else
            EXPECT_LT(ahead, kSlack);
        reserve.Release(fd);
        EXPECT_LT(Allocated(fd), c.to + kSlack);
        ::close(fd);
        EXPECT_EQ(dir.Read("f"), bytes);
    }
}

// A file cut shorter while blocks are reserved gives them back with the cut.
TEST(FileReserve, ACutGivesBackTheReservedBlocks) {
    TTempDir dir;
    const std::string bytes = Bytes(2 * kMiB, 'c');
    const int fd = ::open(dir.File("f").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    TFileReserve reserve;
    reserve.Written(fd, bytes.size());
    EXPECT_GT(Allocated(fd), bytes.size() + kSlack);
    ASSERT_EQ(::ftruncate(fd, kMiB + 10), 0);
    EXPECT_LT(Allocated(fd), kMiB + kSlack);
    ::close(fd);
    EXPECT_EQ(dir.Read("f"), bytes.substr(0, kMiB + 10));
}

// Only a long regular file's own pages leave the cache: not a short file's, nor those of a long
// file that a link names; every file still reads as it did.
TEST(CacheDrop, DropsTheCachedPagesOfALongFileOnly) {
    TTempDir dir;
    const std::string big = Bytes(3 * kMiB, 'x'), small = Bytes(TCacheDrop::kMinSize / 2, 'y');
    WriteCached(dir, "big", big);
    WriteCached(dir, "linked", big);
    WriteCached(dir, "small", small);
    ASSERT_EQ(::symlink(dir.File("linked").c_str(), dir.File("link").c_str()), 0);
    ASSERT_GT(Cached(dir.File("big")), 0.9);
    ASSERT_GT(Cached(dir.File("linked")), 0.9);
    for (const char* name : {"big", "small", "link", "missing"}) {
        TCacheDrop drop;
        drop.Start(dir.File(name));
        drop.Finish();
    }
    EXPECT_LT(Cached(dir.File("big")), 0.1);
    EXPECT_GT(Cached(dir.File("linked")), 0.9);
    EXPECT_GT(Cached(dir.File("small")), 0.9);
    EXPECT_EQ(dir.Read("big"), big);
    EXPECT_EQ(dir.Read("linked"), big);
    EXPECT_EQ(dir.Read("small"), small);
}

// Bytes appended in pieces of every awkward size reach the file whole and in order.
TEST(WriteBehind, WritesEveryByteInOrder) {
    TTempDir dir;
    const std::string bytes = Bytes(5 * TWriteBehind::kBuffer + 12345, 'w');
    const size_t pieces[] = {1,
                             TWriteBehind::kBuffer - 1,
                             TWriteBehind::kBuffer,
                             TWriteBehind::kBuffer + 1,
                             3 * TWriteBehind::kBuffer,
                             4093};
    for (size_t piece : pieces) {
        SCOPED_TRACE(piece);
        const int fd = ::open(dir.File("f").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(::write(fd, "head", 4), 4);
        {
            TWriteBehind behind(fd, 4);
            ASSERT_TRUE(behind.Start());
            for (size_t at = 0; at < bytes.size(); at += piece)
                behind.Append(bytes.data() + at, std::min(piece, bytes.size() - at));
            EXPECT_EQ(behind.Finish(), 0);
        }
        ::close(fd);
        EXPECT_EQ(dir.Read("f"), "head" + bytes);
    }
}

// A write that fails is told by Error and Finish, and the appends after it neither block nor
// write: more than the buffers hold goes to a descriptor that takes no writes.
TEST(WriteBehind, AFailedWriteIsToldAndNothingWaitsForever) {
    TTempDir dir;
    dir.Write("f", "old");
    const int fd = ::open(dir.File("f").c_str(), O_RDONLY);
    const std::string bytes = Bytes(8 * TWriteBehind::kBuffer, 'e');
    TWriteBehind behind(fd, 3);
    ASSERT_TRUE(behind.Start());
    for (size_t at = 0; at < bytes.size(); at += 65536)
        behind.Append(bytes.data() + at, 65536);
    EXPECT_EQ(behind.Finish(), EBADF);
    EXPECT_EQ(behind.Error(), EBADF);
    ::close(fd);
    EXPECT_EQ(dir.Read("f"), "old");
}

// A long file replacing a long one: the new bytes exactly, no blocks past them, and the old file
// as it was when the writer is abandoned.
TEST(AtomicWriter, ALongFileReplacesALongOneWithNothingPastItsEnd) {
    TTempDir dir;
    const std::string old = Bytes(5 * kMiB, 'o'), fresh = Bytes(4 * kMiB + 12345, 'n');
    WriteCached(dir, "target", old);
    // Patched part way (what the helper thread has taken is written first) and at the end.
    auto write = [&](bool commit) {
        TAtomicWriter w(dir.File("target"));
        ASSERT_EQ(w.Open(), 0);
        for (size_t at = 0; at < fresh.size(); at += 65536) {
            ASSERT_EQ(w.Append(fresh.data() + at, std::min<size_t>(65536, fresh.size() - at)), 0);
            if (at == 2 * kMiB) ASSERT_EQ(w.Patch(kMiB + 5, "middle", 6), 0);
        }
        ASSERT_EQ(w.Patch(3, "patched", 7), 0);
        if (commit) {
            ASSERT_EQ(w.Commit(), 0);
        }
    };
    write(false);
    EXPECT_EQ(dir.Read("target"), old);
    write(true);
    std::string expected = fresh;
    expected.replace(3, 7, "patched");
    expected.replace(kMiB + 5, 6, "middle");
    EXPECT_EQ(dir.Read("target"), expected);
    EXPECT_LT(Allocated(dir.File("target")), fresh.size() + kSlack);
}

}  // namespace
}  // namespace tarnel
