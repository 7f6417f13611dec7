// XMODEM and YMODEM against lrzsz (sb, rb, sx, rx) over a pseudo-terminal relay: our side is
// the `tarnel` tool on one end, the lrzsz program on the other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/ptypeer.h"
#include "support/ptyrelay.h"
#include "support/tempdir.h"

namespace tarnel::test {
namespace {

// Generous limits: a failure within the protocol's own time-outs ends well before these.
constexpr int kTransferMs = 60000;
constexpr int kKilledPeerMs = 150000;

class LrzszTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* p : {"sb", "rb", "sx", "rx"})
            if (TPtyPeer::FindProgram(p).empty())
                GTEST_SKIP() << "lrzsz's '" << p
                             << "' is not installed (scripts/setup installs lrzsz); skipping the "
                                "lrzsz interop tests";
        const char* tool = std::getenv("TARNEL_TOOL");
        ASSERT_TRUE(tool) << "TARNEL_TOOL is not set";
        tool_ = tool;
        ASSERT_TRUE(relay_.Ok());
        peer_.SetPreload(TARNEL_PTYDRAIN);
    }

    // Starts `tarnel ARGS... --port <side A>` in `dir`, its standard error kept in a file.
    void StartOurs(std::vector<std::string> args, const std::string& dir) {
        args.insert(args.begin(), tool_);
        args.push_back("--port");
        args.push_back(relay_.SlaveA());
        ASSERT_TRUE(us_.Start(args, nullptr, dir, errPath_));
    }
    void StartPeer(const std::vector<std::string>& args, const std::string& dir) {
        ASSERT_TRUE(peer_.Start(args, relay_.SlaveB().c_str(), dir, peerErrPath_));
    }
    // Starts our sender and then, once it has the port (opening discards what came before),
    // the peer's receiver, whose first request must not be lost.
    void StartOursThenPeer(const std::vector<std::string>& ours,
                           const std::vector<std::string>& peer) {
        StartOurs(ours, ours_.Path());
        ASSERT_TRUE(TPtyPeer::WaitUntilTaken(relay_.SlaveA(), 20000)) << OurErrors();
        StartPeer(peer, tmp_.Path());
    }
    std::string OurErrors() {
        return ReadFileBytes(errPath_) + "\n--- peer:\n" + ReadFileBytes(peerErrPath_);
    }

    TTempDir tmp_;
    TTempDir ours_;
    std::string errPath_ = tmp_ / "tarnel.err";
    std::string peerErrPath_ = tmp_ / "peer.err";
    std::string tool_;
    TPtyRelay relay_;
    TPtyPeer us_, peer_;
};

TEST_F(LrzszTest, YmodemReceiveBatchFromSbIsByteIdentical) {
    std::string a = RandomBytes(5000, 1), b = RandomBytes(900, 2);
    WriteFileBytes(tmp_ / "alpha.bin", a);
    WriteFileBytes(tmp_ / "beta.bin", b);
    StartOurs({"receive", "--protocol", "ymodem", "--binary"}, ours_.Path());
    StartPeer({"sb", "alpha.bin", "beta.bin"}, tmp_.Path());
    EXPECT_EQ(us_.Wait(kTransferMs), 0) << OurErrors();
    EXPECT_EQ(peer_.Wait(kTransferMs), 0);
    EXPECT_EQ(ReadFileBytes(ours_ / "alpha.bin"), a);
    EXPECT_EQ(ReadFileBytes(ours_ / "beta.bin"), b);
}

// rb, like rx, discards its input right after each answer; on this relay, which has no
// transmission delay, a sender that replies at once loses block heads to it, and ten such
// losses fail the file. A few hundred blocks make that near certain for such a sender.
TEST_F(LrzszTest, YmodemSendBatchToRbIsByteIdentical) {
    std::string a = RandomBytes(300 * 1024 + 3000, 3), b = RandomBytes(128, 4);
    WriteFileBytes(ours_ / "one.bin", a);
    WriteFileBytes(ours_ / "two.bin", b);
    StartOursThenPeer({"send", "--protocol", "ymodem", "--log", "one.bin", "two.bin"}, {"rb"});
    EXPECT_EQ(us_.Wait(kTransferMs), 0) << OurErrors();
    // rb discards its last ACK on exit; give it the time our sender needs to finish.
    EXPECT_EQ(peer_.Wait(kTransferMs), 0);
    EXPECT_EQ(ReadFileBytes(tmp_ / "one.bin"), a);
    EXPECT_EQ(ReadFileBytes(tmp_ / "two.bin"), b);
}

// XMODEM carries no size: sizes are whole blocks so that the files compare equal.
struct XmodemCase {
    const char* name;
    std::vector<std::string> peer;  // lrzsz command; "FILE" is replaced
    bool weSend;
    size_t size;
    const char* expectLog;  // a line our --log must show, or ""
};

class LrzszXmodemTest : public LrzszTest, public ::testing::WithParamInterface<XmodemCase> {};

TEST_P(LrzszXmodemTest, FileArrivesIntact) {
    const XmodemCase& c = GetParam();
    std::string data = RandomBytes(c.size, 7);
    std::vector<std::string> peer = c.peer;
    for (auto& a : peer)
        if (a == "FILE") a = "x.bin";
    if (c.weSend) {
        WriteFileBytes(ours_ / "x.bin", data);
        StartOursThenPeer({"send", "--protocol", "xmodem", "--log", "x.bin"}, peer);
    } else {
        WriteFileBytes(tmp_ / "x.bin", data);
        StartOurs({"receive", "--protocol", "xmodem", "--binary", "--log", "x.bin"}, ours_.Path());
        StartPeer(peer, tmp_.Path());
    }
    EXPECT_EQ(us_.Wait(kTransferMs), 0) << OurErrors();
    EXPECT_EQ(peer_.Wait(kTransferMs), 0);
    std::string got = ReadFileBytes(c.weSend ? tmp_ / "x.bin" : ours_ / "x.bin");
    EXPECT_EQ(got, data);
    if (*c.expectLog) {
        EXPECT_NE(OurErrors().find(c.expectLog), std::string::npos) << OurErrors();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lrzsz, LrzszXmodemTest,
    ::testing::Values(
        XmodemCase{"receive-from-sx-crc", {"sx", "FILE"}, false, 128 * 20, "Read 128 byte block"},
        XmodemCase{
            "receive-from-sx-1k", {"sx", "-k", "FILE"}, false, 1024 * 6, "Read 1024 byte block"},
        // Large enough to meet rx discarding its input after each answer (see the YMODEM send).
        XmodemCase{"send-to-rx-crc", {"rx", "-c", "FILE"}, true, 128 * 400, ""},
        XmodemCase{"send-to-rx-checksum-falls-back",
                   {"rx", "FILE"},
                   true,
                   128 * 9,
                   "Falling back to checksum mode"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (auto& ch : n)
            if (ch == '-') ch = '_';
        return n;
    });

TEST_F(LrzszTest, EmptyFileIsRefusedWithFileReadError) {
    WriteFileBytes(ours_ / "empty.bin", "");
    StartOursThenPeer({"send", "--protocol", "ymodem", "empty.bin"}, {"rb"});
    EXPECT_EQ(us_.Wait(kTransferMs), 1);
    EXPECT_NE(OurErrors().find("-903 Ymodem: File read error"), std::string::npos) << OurErrors();
}

TEST_F(LrzszTest, PathsOfferedBySenderAreReducedToTheLastComponent) {
    std::filesystem::create_directory(tmp_ / "sub");
    std::string a = RandomBytes(700, 8), b = RandomBytes(300, 9);
    WriteFileBytes(tmp_ / "up.bin", a);
    WriteFileBytes(tmp_ / "abs.bin", b);
    StartOurs({"receive", "--protocol", "ymodem", "--binary"}, ours_.Path());
    // -f sends the names as given: "../up.bin" and an absolute path.
    StartPeer({"sb", "-f", "../up.bin", tmp_ / "abs.bin"}, tmp_ / "sub");
    EXPECT_EQ(us_.Wait(kTransferMs), 0) << OurErrors();
    peer_.Wait(kTransferMs);
    EXPECT_EQ(ReadFileBytes(ours_ / "up.bin"), a);
    EXPECT_EQ(ReadFileBytes(ours_ / "abs.bin"), b);
    // Nothing landed beside the receiving directory.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(ours_.Path()).parent_path() / "up.bin"));
}

TEST_F(LrzszTest, PeerKilledMidwayEndsWithFailureAndKeepsPartialFile) {
    // Slow the line so that the peer dies in the middle of the file.
    TPtyRelay slow(11520);
    ASSERT_TRUE(slow.Ok());
    std::string data = RandomBytes(120000, 10);
    WriteFileBytes(tmp_ / "big.bin", data);
    std::vector<std::string> ours = {tool_,      "receive", "--protocol", "ymodem",
                                     "--binary", "--port",  slow.SlaveA()};
    ASSERT_TRUE(us_.Start(ours, nullptr, ours_.Path(), errPath_));
    peer_.SetPreload(TARNEL_PTYDRAIN);
    ASSERT_TRUE(peer_.Start({"sb", "big.bin"}, slow.SlaveB().c_str(), tmp_.Path()));
    ASSERT_TRUE(WaitForFileBytes(ours_ / "big.bin", 60000)) << OurErrors();
    peer_.Kill(SIGKILL);
    peer_.Wait(5000);
    EXPECT_EQ(us_.Wait(kKilledPeerMs), 1) << OurErrors();
    EXPECT_NE(OurErrors().find("-909 Ymodem: Timeout error"), std::string::npos) << OurErrors();
    auto size = std::filesystem::file_size(ours_ / "big.bin");
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, data.size());
    EXPECT_EQ(ReadFileBytes(ours_ / "big.bin"), data.substr(0, size));
}

}  // namespace
}  // namespace tarnel::test
