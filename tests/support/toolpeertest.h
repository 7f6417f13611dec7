// TToolPeerTest: the fixture of interop tests that run our `tarnel` tool on one side of a
// pseudo-terminal relay and a real peer program (lrzsz, gkermit, C-Kermit) on the other.
//
// Prepare (from SetUp) skips the test with a clear message when a peer program is missing.
// Our side keeps its standard error (progress, --log lines, the failure caption) in a file
// that OurLog reads; the peer runs in `theirs_`, we run in `ours_`, and the peer is preloaded
// with support/ptydrain so that its exit behaves as on a real line.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/ptypeer.h"
#include "support/ptyrelay.h"
#include "support/tempdir.h"

namespace tarnel::test {

class TToolPeerTest : public ::testing::Test {
  protected:
    // Generous: a failure within the protocols' own time-outs ends well before.
    static constexpr int kTransferMs = 60000;
    static constexpr int kPeerSettleMs = 300;

    void Prepare(const std::vector<std::string>& programs, const std::string& skipText) {
        for (const auto& p : programs)
            if (TPtyPeer::FindProgram(p).empty())
                GTEST_SKIP() << "'" << p << "' is not installed; " << skipText;
        const char* tool = std::getenv("TARNEL_TOOL");
        ASSERT_TRUE(tool) << "TARNEL_TOOL is not set";
        tool_ = tool;
        ASSERT_TRUE(relay_.Ok());
    }
    // `tarnel ARGS... --log --port <side A>` in `dir`.
    void StartOurs(std::vector<std::string> args, const std::string& dir) {
        args.insert(args.begin(), tool_);
        args.insert(args.end(), {"--log", "--port", relay_.SlaveA()});
        ASSERT_TRUE(us_.Start(args, nullptr, dir, errPath_));
    }
    // Starts the peer and gives it the moment a user would before starting the other side, so
    // that a receiving peer has set up its terminal before our first packet comes.
    void StartPeer(const std::vector<std::string>& args, const std::string& dir) {
        peer_.SetPreload(TARNEL_PTYDRAIN);
        ASSERT_TRUE(peer_.Start(args, relay_.SlaveB().c_str(), dir));
        std::this_thread::sleep_for(std::chrono::milliseconds(kPeerSettleMs));
    }
    // Both sides end with status 0.
    void ExpectBothSucceed() {
        EXPECT_EQ(us_.Wait(kTransferMs), 0) << OurLog();
        EXPECT_EQ(peer_.Wait(kTransferMs), 0);
    }
    std::string OurLog() const { return ReadFileBytes(errPath_); }

    TTempDir tmp_, ours_, theirs_;
    std::string errPath_ = tmp_ / "tarnel.err";
    std::string tool_;
    TPtyRelay relay_;
    TPtyPeer us_, peer_;
};

}  // namespace tarnel::test
