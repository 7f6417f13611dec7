// The transfer runner (protocol choice, line-settings override, captions, Cancel) and ASCII.
#include <gtest/gtest.h>

#include "cpp_all/asciiengine.h"
#include "cpp_all/commerror.h"
#include "cpp_all/commlink.h"
#include "cpp_all/transferhost.h"
#include "cpp_all/transferrunner.h"
#include "cpp_all/xferresult.h"
#include "support/fakeeventloop.h"
#include "support/scriptedport.h"
#include "support/tempdir.h"
#include "unit/cpp_all/framing.h"

namespace tarnel::test {
namespace {

// Keeps each caption and each end result in order, so a test can look for a caption that a later
// one has since replaced. Shown() searches the whole history, while Caption() gives just the
// latest.
class TRecordingHost final : public ITransferHost {
  public:
    std::string Caption() const override { return caption; }
    void SetCaption(std::string_view c) override {
        caption = c;
        captions.emplace_back(c);
        // The hook runs after both the current caption and the history are updated, and inside the
        // runner's own call to SetCaption. A test can therefore read the port or call Cancel() at
        // that exact moment of the transfer.
        if (onCaption) onCaption(caption);
    }
    void TransferFinished(bool ok) override { finished.push_back(ok); }
    bool Shown(const std::string& c) const {
        return std::find(captions.begin(), captions.end(), c) != captions.end();
    }

    // A starting caption that no transfer would set, so finding it again at the end shows that the
    // runner put it back.
    std::string caption = "Terminal";
    std::vector<std::string> captions;
    std::vector<bool> finished;
    std::function<void(const std::string&)> onCaption;
};

class RunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tests name their files without a path, so the current directory has to be the
        // temporary one. TearDown() goes back before dir_ is destroyed, since gtest destroys the
        // fixture's members after it.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
    }
    void TearDown() override { std::filesystem::current_path(old_); }

    TTempDir dir_;
    std::filesystem::path old_;
    // Declared ahead of the port and the loop, which are both built from it. Sharing one clock is
    // what lets waiting in the loop and silence on the line count as the same time.
    TFakeClock clock_;
    TScriptedPort port_{clock_};
    TFakeEventLoop loop_{clock_};
    TRecordingHost host_;
};

TEST_F(RunnerTest, UnknownProtocolIsRefusedAndNothingPosted) {
    TCommLink link(port_);
    TTransferRunner runner(loop_, host_);
    // The refusal comes back from Send() itself, so the caller knows at once and no
    // TransferFinished() needs to follow.
    EXPECT_EQ(runner.Send(link, 1, "x"), CommError::NotSupported);
    EXPECT_EQ(loop_.Pending(), 0u);
}

TEST_F(RunnerTest, XmodemDownloadForcesEightNoneOneAndRestoresTheLine) {
    TCommLink link(port_);
    // Starts at seven bits with even parity so that both the switch to 8N1 and the way back can be
    // seen. The speed is not part of the override and has to stay at 2400.
    link.Settings()->Apply(2400, 'E', 7, 1);
    std::string data = RandomBytes(300, 21);
    // The data is text: line ends are made CR LF on the way to the file.
    std::string text = "one\ntwo\r\n";
    port_.Expect("C").Feed(Block(1, text, true, 128, '\x1A')).Expect(kAck).Feed(kEot).Expect(kAck);
    TTransferRunner runner(loop_, host_);
    int seenData = 0;
    // Each caption overwrites the value, so what is left after the run belongs to the last one,
    // the restored "Terminal". Had the line been put back after the caption, this would hold 8.
    host_.onCaption = [&](const std::string&) { seenData = port_.data_; };
    ASSERT_EQ(runner.Receive(link, Protocol::Xmodem, std::string("mail.tmp")), 0);
    // Checked before the loop has run: Receive() changes the line while starting, not in the first
    // posted step.
    EXPECT_EQ(port_.data_, 8);
    EXPECT_EQ(port_.parity_, 'N');
    EXPECT_EQ(port_.baud_, 2400);
    loop_.RunUntilIdle();
    EXPECT_EQ(seenData, 7) << "the restored settings are in force when the caption comes back";
    EXPECT_EQ(port_.data_, 7);
    EXPECT_EQ(port_.parity_, 'E');
    EXPECT_EQ(host_.finished, std::vector<bool>{true});
    EXPECT_EQ(host_.caption, "Terminal");
    EXPECT_TRUE(host_.Shown("Xmodem: receive"));
    EXPECT_TRUE(host_.Shown("Xmodem: receive 128 bytes"));
    // The bare LF after "one" gains a CR and the existing CR LF is left alone. The 9 bytes of text
    // thus become 10, and with the block's 119 filler bytes the file is 129 bytes long, one more
    // than the block.
    std::string want = "one\r\ntwo\r\n" + std::string(128 - text.size(), '\x1A');
    EXPECT_EQ(ReadFileBytes("mail.tmp"), want);
    for (const auto& f : port_.Failures())
        ADD_FAILURE() << f;
}

TEST_F(RunnerTest, CancelEndsWithMinus847AndTellsTheRemote) {
    TCommLink link(port_);
    std::string a = RandomBytes(128, 22);
    port_.Expect("C").Feed(Block(1, a)).Expect(kAck).Expect(CancelSequence());
    TTransferRunner runner(loop_, host_);
    // The data is random bytes, so a line end changed on the way to the file would break the exact
    // comparison below.
    runner.SetNormaliseLineEnds(false);
    std::vector<std::string> log;
    runner.Status().SetLogSink([&](const char* l) { log.emplace_back(l); });
    host_.onCaption = [&](const std::string& c) {
        // The caption that ends in "bytes" reports data taken in, so the cancel arrives after
        // block 1 is stored, in the middle of the receive rather than before it.
        if (c.ends_with("bytes")) runner.Cancel();
    };
    ASSERT_EQ(runner.Receive(link, Protocol::Xmodem, std::string("part.bin")), 0);
    loop_.RunUntilIdle();
    EXPECT_EQ(runner.Result(), CommError::Cancelled);
    EXPECT_EQ(host_.finished, std::vector<bool>{false});
    EXPECT_NE(std::find(log.begin(), log.end(), "Transfer aborted..."), log.end());
    EXPECT_EQ(ReadFileBytes("part.bin"), a) << "the partial file stays";
    EXPECT_TRUE(port_.ScriptDone());
    for (const auto& f : port_.Failures())
        ADD_FAILURE() << f;
}

TEST_F(RunnerTest, FailureShowsItsCaption) {
    TCommLink link(port_);
    TTransferRunner runner(loop_, host_);
    // The script is empty, so the peer stays silent. Starting still answers 0; the timeout appears
    // later, through Result(), the caption and TransferFinished(false).
    ASSERT_EQ(runner.Receive(link, Protocol::Xmodem, std::string("t.bin")), 0);
    loop_.RunUntilIdle();
    EXPECT_EQ(runner.Result(), XferResult::Timeout);
    EXPECT_TRUE(host_.Shown("Xmodem: Timeout error"));
    EXPECT_EQ(host_.finished, std::vector<bool>{false});
}

TEST_F(RunnerTest, AsciiSendChunksLinesAndDrainsTheEcho) {
    TCommLink link(port_);
    std::string line(100, 'x');
    WriteFileBytes("up.txt", line + "\r\nend");
    // Chunks: 82 bytes, 18 bytes and the CR, then the LF starts the next: "\nend".
    port_.Expect(line.substr(0, 82)).Feed("echo1").Expect(line.substr(82) + "\r");
    // The last echo comes after 1000 ms of silence, shorter than the 2 s of quiet that end the
    // transfer. It must restart that wait, which is why the bound below adds 1000 to 2000 and to
    // the three pauses of 200, 3600 ms in all.
    port_.Feed("echo2").Expect("\nend").Feed("late echo").Silence(1000).Feed("more");
    TTransferRunner runner(loop_, host_);
    ASSERT_EQ(runner.Send(link, Protocol::Ascii, "up.txt"), 0);
    uint32_t start = clock_.Elapsed();
    loop_.RunUntilIdle();
    EXPECT_EQ(host_.finished, std::vector<bool>{true});
    EXPECT_EQ(port_.Written(), line + "\r\nend");
    // Three chunks with 200 ms after each, then 2 s of quiet after the last echo.
    EXPECT_GE(clock_.Elapsed() - start, 3 * 200u + 1000u + 2000u);
    EXPECT_TRUE(host_.Shown("ASCII: send complete"));
    EXPECT_EQ(link.InQueue(), 0u) << "the echo was taken in";
    for (const auto& f : port_.Failures())
        ADD_FAILURE() << f;
}

TEST_F(RunnerTest, AsciiReceiveCapturesUntilQuiet) {
    struct Row {
        const char* name;
        std::string leadIn;
        std::function<void(TScriptedPort&)> script;
        std::string file;
    };
    // The names tell the fault, not the wanted outcome: "leading-blanks-kept" expects the four
    // bytes of white space before "Hi" to be dropped. The lead-in is treated as the start of the
    // same capture, so its blanks go too and its LF becomes CR LF.
    const Row rows[] = {
        {"silent-line-fails-instead-of-empty-file", "", [](TScriptedPort&) {}, ""},
        {"leading-blanks-kept", "", [](TScriptedPort& p) { p.Feed(" \r\n\tHi\nthere"); },
         "Hi\r\nthere"},
        {"blank-lead-in-written", " \r", [](TScriptedPort& p) { p.Feed("\r\nok"); }, "ok"},
        {"lead-in-lost", "  From: a\n", [](TScriptedPort& p) { p.Feed("b"); }, "From: a\r\nb"},
    };
    for (const auto& r : rows) {
        std::filesystem::remove("cap.txt");  // a received file replaces nothing
        // A clock and port of its own for each row, instead of the fixture's, keep the time check
        // below from counting the rows before it.
        TFakeClock clock;
        TScriptedPort port(clock);
        r.script(port);
        TCommLink link(port);
        TXferStatus status;
        // The engine is driven directly, without the runner, so Receive() returns when the capture
        // is over and the file can be read straight away.
        TAsciiEngine engine(link, &status);
        engine.SetNormaliseLineEnds(true);
        engine.SetLeadIn(r.leadIn);
        EXPECT_EQ(engine.Receive("cap.txt"), 0) << r.name;
        EXPECT_EQ(ReadFileBytes("cap.txt"), r.file) << r.name;
        // Silence is what ends a capture, so even the row with no input has to wait this long and
        // then succeeds with an empty file.
        EXPECT_GE(clock.Elapsed(), 5000u) << r.name;
    }
}

}  // namespace
}  // namespace tarnel::test
