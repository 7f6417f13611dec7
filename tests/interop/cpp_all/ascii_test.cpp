// ASCII transfers end to end over a pseudo-terminal relay: `tarnel send` types a text to a plain
// program on the other side (`tee`, which also echoes every byte back, as a remote host's line
// does), and `tarnel receive` captures what a program prints until the line is quiet.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "support/ptypeer.h"
#include "support/ptyrelay.h"
#include "support/tempdir.h"

namespace tarnel::test {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

class AsciiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tool = std::getenv("TARNEL_TOOL");
        ASSERT_TRUE(tool) << "TARNEL_TOOL is not set";
        tool_ = tool;
        ASSERT_TRUE(relay_.Ok());
    }
    void StartOurs(std::vector<std::string> args) {
        args.insert(args.begin(), tool_);
        args.push_back("--port");
        args.push_back(relay_.SlaveA());
        ASSERT_TRUE(us_.Start(args, nullptr, ours_.Path(), tmp_ / "tarnel.err"));
    }
    std::string OurErrors() { return ReadFileBytes(tmp_ / "tarnel.err"); }

    TTempDir tmp_, ours_;
    std::string tool_;
    TPtyRelay relay_;
    TPtyPeer us_, peer_;
};

TEST_F(AsciiTest, SendTypesTheTextInPausedChunksAndDropsTheEcho) {
    // A line far longer than a chunk, CR LF and bare LF line ends, and a last line without one.
    std::string text = "Subject: report\r\n" + std::string(300, 'x') + "\r\nsecond\nthird\r\nend";
    WriteFileBytes(ours_ / "note.txt", text);
    ASSERT_TRUE(peer_.Start({"tee", "captured.txt"}, relay_.SlaveB().c_str(), tmp_.Path()));
    auto t0 = Clock::now();
    StartOurs({"send", "--protocol", "ascii", "note.txt"});
    ASSERT_EQ(us_.Wait(60000), 0) << OurErrors();
    double seconds = SecondsSince(t0);
    peer_.Kill(SIGTERM);
    peer_.Wait(5000);
    // Every byte arrived as it was in the file: no line-end changes, nothing lost to the pauses.
    EXPECT_EQ(ReadFileBytes(tmp_ / "captured.txt"), text);
    // Each CR ends a chunk and each chunk is followed by the line delay (200 ms), and the echo
    // is drained until the line has been quiet for 2 s.
    auto crs = std::count(text.begin(), text.end(), '\r');
    EXPECT_GE(seconds, 0.2 * static_cast<double>(crs) + 2.0);
    EXPECT_NE(OurErrors().find("complete"), std::string::npos) << OurErrors();
}

TEST_F(AsciiTest, ReceiveCapturesUntilFiveQuietSeconds) {
    StartOurs({"receive", "--protocol", "ascii", "capture.txt"});
    ASSERT_TRUE(TPtyPeer::WaitUntilTaken(relay_.SlaveA(), 20000)) << OurErrors();
    // Blanks and control characters before the first printable one are dropped; a pause shorter
    // than the quiet time does not end the capture.
    ASSERT_TRUE(peer_.Start({"sh", "-c",
                             "printf ' \\r\\n\\001Welcome\\nline two\\r\\n'; sleep 1; "
                             "printf 'after a pause\\n'"},
                            relay_.SlaveB().c_str(), tmp_.Path()));
    EXPECT_EQ(peer_.Wait(20000), 0);
    auto lastByte = Clock::now();
    EXPECT_EQ(us_.Wait(30000), 0) << OurErrors();
    double quiet = SecondsSince(lastByte);
    EXPECT_GE(quiet, 4.5);
    EXPECT_LT(quiet, 15.0);
    EXPECT_EQ(ReadFileBytes(ours_ / "capture.txt"), "Welcome\r\nline two\r\nafter a pause\r\n");
}

}  // namespace
}  // namespace tarnel::test
