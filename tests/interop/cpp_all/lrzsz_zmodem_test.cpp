// ZMODEM against lrzsz (sz, rz) over a pseudo-terminal relay: our side is the `tarnel` tool on
// one end, the lrzsz program on the other.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/toolpeertest.h"

namespace tarnel::test {
namespace {

class ZmodemLrzszTest : public TToolPeerTest {
  protected:
    void SetUp() override {
        Prepare({"sz", "rz"}, "scripts/setup installs lrzsz; skipping the ZMODEM interop tests");
    }
    void ReceiveFromSz(const std::vector<std::string>& szArgs, bool binary = true) {
        std::vector<std::string> ours = {"receive", "--protocol", "zmodem"};
        if (binary) ours.push_back("--binary");
        StartOurs(ours, ours_.Path());
        StartPeer(szArgs, theirs_.Path());
        ExpectBothSucceed();
    }
};

TEST_F(ZmodemLrzszTest, ReceiveFourMebibytesFromSzIsByteIdentical) {
    std::string data = RandomBytes(4 << 20, 1);
    WriteFileBytes(theirs_ / "big.bin", data);
    struct utimbuf times = {1000000000, 1000000000};
    ASSERT_EQ(utime((theirs_ / "big.bin").c_str(), &times), 0);
    ReceiveFromSz({"sz", "-b", "big.bin"});
    EXPECT_TRUE(ReadFileBytes(ours_ / "big.bin") == data);
    struct stat st;
    ASSERT_EQ(stat((ours_ / "big.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000) << "the sender's modification time";
}

TEST_F(ZmodemLrzszTest, SendFourMebibytesToRzIsByteIdentical) {
    std::string data = RandomBytes(4 << 20, 2);
    WriteFileBytes(ours_ / "big.bin", data);
    StartPeer({"rz", "-b"}, theirs_.Path());
    StartOurs({"send", "--protocol", "zmodem", "big.bin"}, ours_.Path());
    ExpectBothSucceed();
    EXPECT_TRUE(ReadFileBytes(theirs_ / "big.bin") == data);
}

TEST_F(ZmodemLrzszTest, TextFromSzGetsCrLfLineEnds) {
    WriteFileBytes(theirs_ / "note.txt", "first line\nsecond\r\nthird\rlast\n");
    ReceiveFromSz({"sz", "note.txt"}, false);
    EXPECT_EQ(ReadFileBytes(ours_ / "note.txt"), "first line\r\nsecond\r\nthird\r\nlast\r\n");
}

TEST_F(ZmodemLrzszTest, TextToRzArrivesUnchanged) {
    WriteFileBytes(ours_ / "note.txt", "one\r\ntwo\r\n");
    StartPeer({"rz", "-b"}, theirs_.Path());
    StartOurs({"send", "--protocol", "zmodem", "note.txt"}, ours_.Path());
    ExpectBothSucceed();
    EXPECT_EQ(ReadFileBytes(theirs_ / "note.txt"), "one\r\ntwo\r\n");
}

// lrzsz options that change what we must decode: every control character escaped (with a
// ZSINIT in a hex header), CRC-16 only.
class ZmodemSzVariantTest : public ZmodemLrzszTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(ZmodemSzVariantTest, IsByteIdentical) {
    std::string data = RandomBytes(300000, 3);
    WriteFileBytes(theirs_ / "v.bin", data);
    ReceiveFromSz({"sz", "-b", GetParam(), "v.bin"});
    EXPECT_TRUE(ReadFileBytes(ours_ / "v.bin") == data);
}

INSTANTIATE_TEST_SUITE_P(Options, ZmodemSzVariantTest, ::testing::Values("-e", "--16-bit-crc"));

// sz -8 grows its subpackets to 8 KiB (our ZRINIT sets no buffer limit); with -e it also
// escapes every control character, so a subpacket of a control-heavy file is twice as long on
// the line. Batches with such files arrive whole, run after run, without a single retry.
// The longest step between two "ReadFileData: read @N" lines of one file.
long LongestSubpacket(const std::string& log) {
    static const std::string kRead = "ReadFileData: read @";
    long longest = 0, previous = -1;
    for (size_t p = log.find(kRead); p != std::string::npos; p = log.find(kRead, p + 1)) {
        long at = std::strtol(log.c_str() + p + kRead.size(), nullptr, 10);
        if (previous >= 0 && at > previous) longest = std::max(longest, at - previous);
        previous = at;
    }
    return longest;
}

class ZmodemSzEightKTest : public ZmodemLrzszTest,
                           public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ZmodemSzEightKTest, BatchesArriveWholeEveryRun) {
    static const uint8_t kEscaped[] = {0x18, 0x10, 0x11, 0x13, 0x0d, 0x8d, 0x90,
                                       0x91, 0x93, 0x7f, 0xff, 0x00, 0x98};
    std::string raw = RandomBytes(200000, 15), controls(raw.size(), '\0');
    for (size_t i = 0; i < raw.size(); ++i)
        controls[i] = static_cast<char>(kEscaped[static_cast<uint8_t>(raw[i]) % sizeof kEscaped]);
    const std::pair<const char*, std::string> files[] = {
        {"big.bin", RandomBytes(600000, 16)}, {"ctl.bin", controls}, {"small.bin", "tiny"}};
    std::vector<std::string> sz = {"sz", "-b"};
    sz.insert(sz.end(), GetParam().begin(), GetParam().end());
    for (const auto& [name, data] : files) {
        WriteFileBytes(theirs_ / name, data);
        sz.push_back(name);
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        for (const auto& f : files)
            std::filesystem::remove(ours_ / f.first);
        ReceiveFromSz(sz);
        for (const auto& [name, data] : files)
            EXPECT_TRUE(ReadFileBytes(ours_ / name) == data) << name;
        EXPECT_EQ(OurLog().find("Sending a new file offset!!!"), std::string::npos) << OurLog();
    }
    EXPECT_GT(LongestSubpacket(OurLog()), 1024) << "sz never grew its subpackets";
}

INSTANTIATE_TEST_SUITE_P(Options, ZmodemSzEightKTest,
                         ::testing::Values(std::vector<std::string>{"-8"},
                                           std::vector<std::string>{"-e", "-8"}),
                         [](const auto& info) {
                             return info.param.size() == 1 ? "Plain" : "Escaped";
                         });

TEST_F(ZmodemLrzszTest, BatchOfThreeFromSz) {
    std::string a = RandomBytes(5000, 4), b = RandomBytes(0, 5), c = RandomBytes(70000, 6);
    WriteFileBytes(theirs_ / "a.bin", a);
    WriteFileBytes(theirs_ / "b.bin", b);
    WriteFileBytes(theirs_ / "c.bin", c);
    ReceiveFromSz({"sz", "-b", "a.bin", "b.bin", "c.bin"});
    EXPECT_TRUE(ReadFileBytes(ours_ / "a.bin") == a);
    EXPECT_TRUE(std::filesystem::exists(ours_ / "b.bin"));
    EXPECT_TRUE(ReadFileBytes(ours_ / "c.bin") == c);
}

TEST_F(ZmodemLrzszTest, BatchOfThreeToRz) {
    std::string a = RandomBytes(5000, 7), b = RandomBytes(1, 8), c = RandomBytes(70000, 9);
    WriteFileBytes(ours_ / "a.bin", a);
    WriteFileBytes(ours_ / "b.bin", b);
    WriteFileBytes(ours_ / "c.bin", c);
    StartPeer({"rz", "-b"}, theirs_.Path());
    StartOurs({"send", "--protocol", "zmodem", "a.bin", "b.bin", "c.bin"}, ours_.Path());
    ExpectBothSucceed();
    EXPECT_TRUE(ReadFileBytes(theirs_ / "a.bin") == a);
    EXPECT_TRUE(ReadFileBytes(theirs_ / "b.bin") == b);
    EXPECT_TRUE(ReadFileBytes(theirs_ / "c.bin") == c);
}

// tarnel receive resumes nothing it did not leave itself: with --overwrite a file of the offered
// name is written again from the start, even one that is a prefix of the offer.
TEST_F(ZmodemLrzszTest, OverwriteWritesAnExistingFileFromTheStart) {
    std::string data = RandomBytes(5000, 10);
    WriteFileBytes(theirs_ / "r.bin", data);
    WriteFileBytes(ours_ / "r.bin", data.substr(0, 1000));
    StartOurs({"receive", "--protocol", "zmodem", "--binary", "--overwrite"}, ours_.Path());
    StartPeer({"sz", "-b", "r.bin"}, theirs_.Path());
    ExpectBothSucceed();
    EXPECT_TRUE(ReadFileBytes(ours_ / "r.bin") == data);
    EXPECT_EQ(OurLog().find("Resuming"), std::string::npos) << OurLog();
}

TEST_F(ZmodemLrzszTest, PathInOfferedNameIsDropped) {
    std::string data = RandomBytes(2000, 12);
    std::filesystem::create_directory(theirs_ / "sub");
    WriteFileBytes(theirs_ / "sub/p.bin", data);
    // sz sends the path as given when it is told to keep it (-f).
    ReceiveFromSz({"sz", "-b", "-f", std::string(theirs_ / "sub/p.bin")});
    EXPECT_TRUE(ReadFileBytes(ours_ / "p.bin") == data);
}

// sz dies in the middle of a file: the line falls silent, and our receive gives up with a
// failure code once its retries on silence are used up (ten 10-second waits for a header),
// keeping what arrived.
TEST_F(ZmodemLrzszTest, PeerKilledMidTransferEndsWithinTheTimeOuts) {
    TPtyRelay paced(11520);
    ASSERT_TRUE(paced.Ok());
    WriteFileBytes(theirs_ / "k.bin", RandomBytes(1 << 20, 13));
    ASSERT_TRUE(
        us_.Start({tool_, "receive", "--protocol", "zmodem", "--binary", "--port", paced.SlaveA()},
                  nullptr, ours_.Path(), errPath_));
    peer_.SetPreload(TARNEL_PTYDRAIN);
    ASSERT_TRUE(peer_.Start({"sz", "-b", "k.bin"}, paced.SlaveB().c_str(), theirs_.Path()));
    // Kill the sender once part of the file has arrived.
    ASSERT_TRUE(WaitForFileBytes(ours_ / "k.bin", 60000)) << OurLog();
    peer_.Kill(SIGKILL);
    peer_.Wait(5000);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(us_.Wait(150000), 1) << OurLog();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(130));
    EXPECT_NE(OurLog().find("-908 Zmodem: Too many errors"), std::string::npos) << OurLog();
    EXPECT_GT(std::filesystem::file_size(ours_ / "k.bin"), 0u);
}

}  // namespace
}  // namespace tarnel::test
