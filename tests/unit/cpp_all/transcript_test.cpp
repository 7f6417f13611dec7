// XMODEM and YMODEM as transcripts: a scripted peer on a fake clock, each row named after the
// fault it would catch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <functional>

#include "cpp_all/commlink.h"
#include "cpp_all/receivearea.h"
#include "cpp_all/xferresult.h"
#include "cpp_all/ymodemengine.h"
#include "support/planteddatadir.h"
#include "support/scriptedport.h"
#include "support/tempdir.h"
#include "unit/cpp_all/framing.h"

namespace tarnel::test {
namespace {

// Runs each case in a fresh temporary directory (received files land in the current one).
class TranscriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
    }
    // Has to happen here and not later: dir_ is destroyed after TearDown(), and until then it
    // would still be the current directory.
    void TearDown() override { std::filesystem::current_path(old_); }

    TTempDir dir_;
    std::filesystem::path old_;
};

// One transfer from the engine's side: send tells which way the file goes, script is what the peer
// does, and result is expected both as the return value and in the status. The name tells the
// fault, so the row passes when that fault is absent.
struct Case {
    const char* name;
    bool send;
    bool ymodem;
    std::string file;  // the file to send (written as "in.bin"), or what must be received
    std::function<void(TScriptedPort&)> script;
    int result;
    // Empty means that no log line is checked.
    const char* log = "";
    // Where the received file should be. YMODEM rows put the name from the header here, and an
    // empty string skips the look at the file.
    const char* received = "out.bin";
};

// XMODEM carries no file length, so the filler of the last block ends up in the received file. B
// has 40 bytes, and Pad(B, 128) adds the 88 zeros that come with it.
std::string Pad(std::string s, size_t n) {
    s.resize(n, '\0');
    return s;
}

// Fixed seeds give the same bytes in each run. A fills one block exactly, while B leaves one
// partly filled.
const std::string A = RandomBytes(128, 11), B = RandomBytes(40, 12);

std::vector<Case> Cases() {
    std::string corrupt = Block(1, A);
    // Index 10 is past the three bytes of header, so the block still looks well formed and the
    // check value alone can give it away.
    corrupt[10] ^= 0x55;
    return {
        {"receive-two-blocks", false, false, A + Pad(B, 128),
         [](TScriptedPort& p) {
             // The opening "C" asks for blocks with CRC; each ACK then lets the peer go on to the
             // next step.
             p.Expect("C").Feed(Block(1, A)).Expect(kAck).Feed(Block(2, B)).Expect(kAck);
             p.Feed(kEot).Expect(kAck);
         },
         0},
        {"duplicate-block-written-twice", false, false, A + Pad(B, 128),
         [](TScriptedPort& p) {
             // The second copy must be acknowledged as well, or the peer would go on repeating it,
             // yet the file must still come out at 256 bytes and not 384.
             p.Expect("C").Feed(Block(1, A)).Expect(kAck).Feed(Block(1, A)).Expect(kAck);
             p.Feed(Block(2, B)).Expect(kAck).Feed(kEot).Expect(kAck);
         },
         0, "Duplicate block 1"},
        {"bad-crc-accepted", false, false, A,
         [corrupt](TScriptedPort& p) {
             // The NAK comes without the peer sending more, and the good copy follows after a
             // pause, clearly apart from the bad one.
             p.Expect("C").Feed(corrupt).Expect(kNak).Silence(1500);
             p.Feed(Block(1, A)).Expect(kAck).Feed(kEot).Expect(kAck);
         },
         0, "Bad checksum value on block number 1"},
        {"wrong-block-number-accepted", false, false, A,
         [](TScriptedPort& p) {
             // A whole and valid block with a number ahead of the awaited one is refused like a
             // damaged one. The receiver goes on waiting for 1, and nothing of block 3 reaches the
             // file.
             p.Expect("C").Feed(Block(3, A)).Expect(kNak);
             p.Feed(Block(1, A)).Expect(kAck).Feed(kEot).Expect(kAck);
         },
         0, "Bad block number waiting for number 1"},
        {"short-block-waits-for-ever", false, false, A,
         [](TScriptedPort& p) {
             // 20 bytes are the header and 17 of the 128 data bytes. The rest never comes, so a
             // timeout within the block has to bring the NAK.
             p.Expect("C").Feed(Block(1, A).substr(0, 20)).Expect(kNak).Silence(1500);
             p.Feed(Block(1, A)).Expect(kAck).Feed(kEot).Expect(kAck);
         },
         0},
        {"garbage-before-block-taken-as-header", false, false, A,
         [](TScriptedPort& p) {
             // No block has begun, so the answer is the opening "C" again and not a NAK.
             p.Expect("C").Feed("+++ATH\r").Expect("C");
             p.Feed(Block(1, A)).Expect(kAck).Feed(kEot).Expect(kAck);
         },
         0},
        {"can-storm-ignored", false, false, "",
         [](TScriptedPort& p) {
             p.Expect("C").Feed(std::string(8, '\x18')).Expect(CancelSequence());
         },
         XferResult::RemoteCancelled, "Remote end sent cancel code"},
        {"silent-sender-never-falls-back-or-hangs", false, false, "",
         [](TScriptedPort& p) { p.Expect("CCC" + std::string(7, '\x15') + CancelSequence()); },
         XferResult::Timeout},
        {"checksum-blocks-after-fallback-rejected", false, false, A,
         [](TScriptedPort& p) {
             // After three unanswered "C" the receiver asks with NAK, which means the one-byte
             // checksum, and must then read blocks one byte shorter. The silent row above starts
             // the same way: three "C" and seven NAKs, ten requests before it gives up.
             p.Expect("CCC" + kNak).Feed(Block(1, A, false)).Expect(kAck).Feed(kEot);
             p.Expect(kAck);
         },
         0},
        {"sender-ignores-nak-fallback", true, false, A,
         [](TScriptedPort& p) {
             // The opening NAK asks for checksums, so the very first block must already carry one.
             p.Feed(kNak).Expect(Block(1, A, false)).Feed(kAck).Expect(kEot).Feed(kAck);
         },
         0, "Falling back to checksum mode"},
        {"sender-pads-with-something-else-than-zero", true, false, RandomBytes(1000, 5),
         [](TScriptedPort& p) {
             // The same seed as in the file column, so these are the bytes being sent.
             std::string d = RandomBytes(1000, 5);
             p.Feed("C");
             // Seven blocks hold 896 bytes, leaving 104 for the eighth, where substr() stops at
             // the end of the data and Block() fills up the other 24.
             for (int i = 0; i < 8; ++i)
                 p.Expect(Block(i + 1, d.substr(static_cast<size_t>(i) * 128, 128), true, 128))
                     .Feed(kAck);
             p.Expect(kEot).Feed(kAck);
         },
         0},
        {"reply-to-start-lost-to-receivers-discard", true, false, A,
         [](TScriptedPort& p) {
             // The peer is not listening right after its "C", so the sender has to hold back its
             // first block a little to have it heard.
             p.Feed("C").Deaf(1).Expect(Block(1, A)).Feed(kAck).Expect(kEot).Feed(kAck);
         },
         0},
        {"discarding-receiver-loses-every-block", true, false, A + A + B,
         [](TScriptedPort& p) {
             // The first reply to an ACK is lost; the receiver NAKs, and from then on every
             // reply waits for its discard to pass.
             p.Feed("C").Deaf(1).Expect(Block(1, A)).Feed(kAck).Lose(1).Skip(133).Feed(kNak);
             // The 133 bytes skipped above are the first copy of block 2: 3 of header, 128 of data
             // and 2 of CRC. The NAK brings it again, and the waits from here on cover block 3 and
             // the EOT too.
             p.Deaf(1).Expect(Block(2, A)).Feed(kAck).Deaf(1).Expect(Block(3, B));
             p.Feed(kAck).Deaf(1).Expect(kEot).Feed(kAck);
         },
         0, "Block not acknowledged: waiting 1 ms before every block from now on"},
        {"nak-does-not-resend-same-block", true, false, A,
         [](TScriptedPort& p) {
             // The repeat keeps the number 1; counting on after a NAK would leave a gap at the
             // receiver.
             p.Feed("C").Expect(Block(1, A)).Feed(kNak).Expect(Block(1, A)).Feed(kAck);
             p.Expect(kEot).Feed(kAck);
         },
         0},
        {"can-after-eot-taken-as-failure", true, false, A,
         [](TScriptedPort& p) {
             // By now the peer has acknowledged all the data, so a CAN in place of the last ACK
             // still counts as success.
             p.Feed("C").Expect(Block(1, A)).Feed(kAck).Expect(kEot).Feed(kCan);
         },
         0},
        {"remote-cancel-during-data-ignored", true, false, A,
         [](TScriptedPort& p) {
             // A single CAN may be noise on the line, so the block is sent again. The second one
             // ends the transfer, and the sender answers with its own cancel sequence.
             p.Feed("C").Expect(Block(1, A)).Feed(kCan).Expect(Block(1, A)).Feed(kCan);
             p.Expect(CancelSequence());
         },
         XferResult::RemoteCancelled, "Remote end sent cancel code"},
        {"empty-file-sent-as-success", true, false, "",
         [](TScriptedPort& p) { p.Feed("C").Expect(CancelSequence()); }, XferResult::FileRead},
        {"silent-receiver-hangs-sender", true, false, A,
         [](TScriptedPort& p) { p.Expect(CancelSequence()); }, XferResult::Timeout},
        {"endless-naks-never-give-up", true, false, A,
         [](TScriptedPort& p) {
             p.Feed("C");
             // The tenth refusal of the same block is the last; an eleventh copy in place of the
             // cancel sequence would fail the script.
             for (int i = 0; i < 10; ++i)
                 p.Expect(Block(1, A)).Feed(kNak);
             p.Expect(CancelSequence());
         },
         XferResult::TooManyErrors, "Exceeded maximum error count"},
        {"ymodem-padding-written-past-announced-size", false, true, RandomBytes(1000, 6),
         [](TScriptedPort& p) {
             // The length is given because the zero byte between name and size would otherwise end
             // the string after "f.bin". A size of 1000 in a block of 1024 leaves 24 bytes that
             // must not reach the file.
             p.Expect("C").Feed(YmodemHeader(std::string("f.bin\0", 6) + "1000 0 0"));
             p.Expect(kAck + "C").Feed(Block(1, RandomBytes(1000, 6), true, 1024));
             // The "C" after the ACK asks for the next file's header, and a header with an empty
             // name ends the batch.
             p.Expect(kAck).Feed(kEot).Expect(kAck + "C").Feed(YmodemHeader("")).Expect(kAck);
         },
         0, "", "f.bin"},
        {"ymodem-name-with-directories-escapes-cwd", false, true, A,
         [](TScriptedPort& p) {
             // Both kinds of slash count as separators here, so what remains of the offered name
             // is "x.bin".
             p.Expect("C").Feed(YmodemHeader(std::string("../up\\x.bin\0", 12) + "128"));
             p.Expect(kAck + "C").Feed(Block(1, A)).Expect(kAck).Feed(kEot);
             p.Expect(kAck + "C").Feed(YmodemHeader("")).Expect(kAck);
         },
         0, "Stripped name: x.bin", "x.bin"},
        {"ymodem-dotdot-name-opened", false, true, "",
         [](TScriptedPort& p) {
             // The header arrived whole and is acknowledged; opening the file fails after that,
             // and the cancel sequence tells the peer.
             p.Expect("C").Feed(YmodemHeader(std::string("..\0", 3) + "5")).Expect(kAck);
             p.Expect(CancelSequence());
         },
         XferResult::FileOpen, "Failed to open file", ""},
        {"ymodem-4gib-size-trims-everything", false, true, A,
         [](TScriptedPort& p) {
             // This size is 2 to the power of 32, which becomes 0 when cut to 32 bits. Trimming
             // the file to that would throw away the 128 bytes received.
             p.Expect("C").Feed(YmodemHeader(std::string("g.bin\0", 6) + "4294967296 0 0"));
             p.Expect(kAck + "C").Feed(Block(1, A)).Expect(kAck).Feed(kEot);
             p.Expect(kAck + "C").Feed(YmodemHeader("")).Expect(kAck);
         },
         0, "", "g.bin"},
        {"ymodem-lost-eot-ack-breaks-batch", false, true, A,
         [](TScriptedPort& p) {
             p.Expect("C").Feed(YmodemHeader(std::string("e.bin\0", 6) + "128"));
             p.Expect(kAck + "C").Feed(Block(1, A)).Expect(kAck).Feed(kEot);
             // A peer that missed the answer repeats its EOT while the receiver already waits for
             // a header. It must get the same ACK and "C" again, and the batch goes on.
             p.Expect(kAck + "C").Feed(kEot).Expect(kAck + "C").Feed(YmodemHeader(""));
             p.Expect(kAck);
         },
         0, "", "e.bin"},
    };
}

class XmodemTranscript : public TranscriptTest, public ::testing::WithParamInterface<Case> {};

TEST_P(XmodemTranscript, Runs) {
    const Case& c = GetParam();
    TFakeClock clock;
    TScriptedPort port(clock);
    // The whole script is laid down before the engine exists. The engine's calls then play it
    // through on the fake clock, without real waiting.
    c.script(port);
    TCommLink link(port);
    TLoggingStatus status;
    std::unique_ptr<TXmodemEngine> engine;
    if (c.ymodem)
        engine = std::make_unique<TYmodemEngine>(link, &status);
    else
        engine = std::make_unique<TXmodemEngine>(link, &status);
    int rc;
    if (c.send) {
        WriteFileBytes("in.bin", c.file);
        rc = engine->Send("in.bin");
    } else {
        // The name counts for the XMODEM rows. A YMODEM row expects its file under the name from
        // the header, though it is given "out.bin" as well.
        rc = engine->Receive("out.bin");
    }
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(status.resultCode, c.result);
    // Finds an engine that stopped too early, with steps of the script left over; Failures()
    // reports the steps that went differently.
    EXPECT_TRUE(port.ScriptDone()) << "the peer's script did not run to its end";
    for (const auto& f : port.Failures())
        ADD_FAILURE() << f;
    if (*c.log) {
        EXPECT_TRUE(status.Logged(c.log)) << "missing log line: " << c.log;
    }
    // The direction has to be asked as well, since sending rows keep the default "out.bin" and
    // receive no file.
    if (!c.send && *c.received) {
        EXPECT_EQ(ReadFileBytes(c.received), c.file);
    }
    // Nothing lands outside the current directory.
    EXPECT_FALSE(std::filesystem::exists("../up")) << "wrote outside the current directory";
}

INSTANTIATE_TEST_SUITE_P(Xmodem, XmodemTranscript, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                             // gtest takes only letters, digits and underscores in a test name, so
                             // "bad-crc-accepted" becomes "bad_crc_accepted".
                             std::string n = info.param.name;
                             for (auto& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

TEST_F(TranscriptTest, FallbackIsLoggedOnceAndLastsForTheFile) {
    TFakeClock clock;
    TScriptedPort port(clock);
    std::string d = RandomBytes(200, 3);
    // The first NAK chooses the checksum and the second refuses block 1. The second must not count
    // as another fallback, which is why the log line is expected once.
    port.Feed(kNak).Expect(Block(1, d.substr(0, 128), false)).Feed(kNak);
    port.Expect(Block(1, d.substr(0, 128), false)).Feed(kAck);
    // The file's last 72 bytes go out as block 2, still with a checksum although the fallback was
    // two answers ago.
    port.Expect(Block(2, d.substr(128), false)).Feed(kAck).Expect(kEot).Feed(kAck);
    TCommLink link(port);
    TLoggingStatus status;
    TXmodemEngine engine(link, &status);
    WriteFileBytes("in.bin", d);
    EXPECT_EQ(engine.Send("in.bin"), 0);
    EXPECT_EQ(status.Count("Falling back to checksum mode"), 1);
    EXPECT_EQ(status.checkType, TXferStatus::kCheckSum8);
    for (const auto& f : port.Failures())
        ADD_FAILURE() << f;
}

TEST_F(TranscriptTest, YmodemBlockSizeFollowsTheRemainder) {
    // 900 bytes left: one 1024-byte block; 896 left: seven 128-byte blocks.
    for (size_t size : {900u, 896u}) {
        TFakeClock clock;
        TScriptedPort port(clock);
        std::string d = RandomBytes(size, 4);
        WriteFileBytes("y.bin", d);
        // The second value is the time of modification. It is written in octal because the header
        // carries it in octal: 01234567 is 342391 seconds, and the header must read "1234567".
        struct utimbuf t {
            0, 01234567
        };
        ::utime("y.bin", &t);
        std::string header = "y.bin";
        // Added as a single character, since a zero byte inside a literal would end the text
        // there.
        header += '\0';
        header += std::to_string(size) + " 1234567 0";
        port.Feed("C").Expect(YmodemHeader(header)).Feed(kAck + "C");
        // 900 bytes would need eight small blocks of 133 bytes, 1064 on the line, against 1029 for
        // one large block. 896 is exactly seven small ones, 931 bytes.
        if (size == 900) {
            port.Expect(Block(1, d, true, 1024)).Feed(kAck);
        } else {
            for (int i = 0; i < 7; ++i)
                port.Expect(Block(i + 1, d.substr(static_cast<size_t>(i) * 128, 128), true, 128))
                    .Feed(kAck);
        }
        // After the EOT the peer asks for another file, and the empty header tells it that there
        // is none.
        port.Expect(kEot).Feed(kAck + "C").Expect(YmodemHeader("")).Feed(kAck);
        TCommLink link(port);
        TLoggingStatus status;
        TYmodemEngine engine(link, &status);
        EXPECT_EQ(engine.Send("y.bin"), 0) << size;
        EXPECT_TRUE(port.ScriptDone()) << size;
        for (const auto& f : port.Failures())
            ADD_FAILURE() << size << ": " << f;
        EXPECT_TRUE(status.Logged("Stripped name: y.bin"));
    }
}

// rb acknowledges the end of the batch and leaves at once. Heard, a sender with nothing after the
// transfer on its line (tarnel send) ends without waiting for the line to settle, and one in a
// call keeps the settling second, so that the host's shell is back before the script's next
// command; lost, the silence that follows is no failure, since every file was acknowledged.
TEST_F(TranscriptTest, YmodemSenderAfterTheEndOfTheBatch) {
    for (bool lost : {false, true}) {
        for (bool atOnce : {false, true}) {
            SCOPED_TRACE(std::string(lost ? "final ACK lost" : "final ACK heard") +
                         (atOnce ? ", ends at once" : ", in a call"));
            TFakeClock clock;
            TScriptedPort port(clock);
            WriteFileBytes("y.bin", A);
            struct utimbuf t {
                0, 01234567
            };
            ::utime("y.bin", &t);
            // The time is set and announced in octal again, so that the header can be compared
            // byte for byte.
            port.Feed("C").Expect(YmodemHeader(std::string("y.bin\0", 6) + "128 1234567 0"));
            port.Feed(kAck + "C").Expect(Block(1, A)).Feed(kAck).Expect(kEot).Feed(kAck + "C");
            port.Expect(YmodemHeader(""));
            // The lost ACK is simply not fed, so the sender meets silence after its last header.
            if (!lost) port.Feed(kAck);
            TCommLink link(port);
            TLoggingStatus status;
            TYmodemEngine engine(link, &status);
            engine.SetEndAtOnce(atOnce);
            uint32_t start = clock.TickCount();
            EXPECT_EQ(engine.Send("y.bin"), 0);
            EXPECT_TRUE(port.ScriptDone());
            for (const auto& f : port.Failures())
                ADD_FAILURE() << f;
            uint32_t took = TicksElapsed(start, clock.TickCount());
            // Comes before the question of atOnce, because silence at the end is treated alike in
            // both modes.
            if (lost) {
                EXPECT_TRUE(
                    status.Logged("No answer to the end of the batch; every file was "
                                  "acknowledged"));
                // Less than two response timeouts: the sender may wait once for the answer, but
                // not start a second full wait.
                EXPECT_LT(took, 2 * TXmodemEngine::kResponseTimeoutMs);
            } else if (atOnce) {
                // The limits on both sides of kSettleMs tell the two modes apart: ending at once
                // stays below it, and a call takes at least that long.
                EXPECT_LT(took, TXferEngine::kSettleMs);
            } else {
                EXPECT_GE(took, TXferEngine::kSettleMs);
            }
        }
    }
}

TEST_F(TranscriptTest, NothingToSendAnswers926) {
    TFakeClock clock;
    TScriptedPort port(clock);
    TCommLink link(port);
    // The engines get no status here, so this path must work with a null one.
    TXmodemEngine x(link, nullptr);
    EXPECT_EQ(x.Send("nothing*.here"), XferResult::NoFilename);
    TYmodemEngine y(link, nullptr);
    // Several names go in one string, separated by blanks; the answer is NoFilename when none of
    // them leads to a file.
    EXPECT_EQ(y.Send("nothing*.here other.missing"), XferResult::NoFilename);
    // Both engines used this port, so one check covers the two of them.
    EXPECT_EQ(port.Written(), "") << "no cancel sequence when nothing was started";
}

TEST_F(TranscriptTest, FullQueueEndsSendCharAfterThirtySeconds) {
    TFakeClock clock;
    TScriptedPort port(clock);
    TCommLink link(port);
    TLoggingStatus status;
    TXmodemEngine engine(link, &status);
    // Stands for an output queue that stays full, so SendChar() can do nothing but try again until
    // its time is up.
    port.RefuseWrites(true);
    uint32_t start = clock.Elapsed();
    EXPECT_EQ(engine.SendChar('x'), XferResult::CantPutChar);
    // The two limits hold the wait to between 30 and 31 s of the fake clock. The line "25 sec
    // left" shows that the countdown is logged along the way.
    EXPECT_GE(clock.Elapsed() - start, 30000u);
    EXPECT_LT(clock.Elapsed() - start, 31000u);
    EXPECT_TRUE(status.Logged("25 sec left to WriteChar"));
    EXPECT_TRUE(status.Logged("Timeout error sending buffer"));
    EXPECT_EQ(status.resultCode, XferResult::CantPutChar);
}

// In a call every name a YMODEM sender offers, whatever it points at, is received in the receive
// area: nothing outside it changes, and the area holds what was sent.
TEST(YmodemReceiveArea, OfferedNamesChangeNothingOutsideTheArea) {
    TPlantedDataDir dir;
    // The helper calls the function below with one planted name at a time and the area to receive
    // into. Clock, port and engine are therefore made anew for each name.
    dir.ExpectEveryNameStaysInTheArea(
        [](const std::string& name, TReceiveArea& area) {
            TFakeClock clock;
            TScriptedPort port(clock);
            // The zero byte is added as a string of length 1, since the names differ in length and
            // the trick with a literal and its size does not work here.
            port.Expect("C").Feed(YmodemHeader(name + std::string(1, '\0') + "128"));
            port.Expect(kAck + "C").Feed(Block(1, A)).Expect(kAck).Feed(kEot);
            port.Expect(kAck + "C").Feed(YmodemHeader("")).Expect(kAck);
            TCommLink link(port);
            TLoggingStatus status;
            TYmodemEngine engine(link, &status);
            // Has to be set before Receive(), which opens the file as soon as the header is in.
            engine.SetReceiveArea(&area);
            // No name is given, because a YMODEM receiver takes it from the header.
            int rc = engine.Receive(nullptr);
            // However odd the name, the transfer has to run through to the end of the batch;
            // breaking it off would leave part of the script unplayed.
            EXPECT_TRUE(port.ScriptDone());
            return rc;
        },
        A);
}

}  // namespace
}  // namespace tarnel::test
