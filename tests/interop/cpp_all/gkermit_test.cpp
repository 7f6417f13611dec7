// Kermit against gkermit (and C-Kermit's `kermit`) over a pseudo-terminal relay: our side is
// the `tarnel` tool on one end, the Kermit program on the other.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include <cstdlib>
#include <filesystem>

#include "support/toolpeertest.h"

namespace tarnel::test {
namespace {

// Random bytes with long runs of equal bytes, so that repeat counts are used.
std::string BytesWithRuns(size_t n, uint32_t seed) {
    // Up to 400 bytes this random string comes back unchanged, because the first run needs at +
    // 300 < n with at = 100.
    std::string s = RandomBytes(n, seed);
    // Each run overwrites 300 bytes in place, so the length stays n; the bound keeps the last run
    // inside the string. For n = 60000 the runs start at 100, 1100, ... 59100, which makes 60. The
    // cast keeps the low eight bits of the position: 100, 76, 52, 28, 4, then 236 at 5100, so the
    // repeated bytes include printable ones, control characters and ones with the top bit set.
    for (size_t at = 100; at + 300 < n; at += 1000)
        s.replace(at, 300, 300, static_cast<char>(at));
    return s;
}

// The tests share one shape: write the source file into the sending side's directory, start the
// receiver, start the sender, wait for both, then compare the bytes that landed on the other side.
// Keep the receiver first when adding a test.
class GkermitTest : public TToolPeerTest {
  protected:
    // Only gkermit is demanded here. C-Kermit is optional, and the tests that can use it look for
    // it themselves.
    void SetUp() override {
        Prepare({"gkermit"}, "scripts/setup installs gkermit; skipping the Kermit interop tests");
    }
};

TEST_F(GkermitTest, BinaryWithRunsFromGkermit) {
    std::string data = BytesWithRuns(60000, 1);
    WriteFileBytes(theirs_ / "d.bin", data);
    StartOurs({"receive", "--protocol", "kermit", "--binary"}, ours_.Path());
    StartPeer({"gkermit", "-q", "-i", "-P", "-s", "d.bin"}, theirs_.Path());
    ExpectBothSucceed();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing tens of thousands of raw bytes,
    // which EXPECT_EQ would do.
    EXPECT_TRUE(ReadFileBytes(ours_ / "d.bin") == data);
}

TEST_F(GkermitTest, BinaryWithRunsToGkermit) {
    std::string data = BytesWithRuns(60000, 2);
    WriteFileBytes(ours_ / "d.bin", data);
    // The peer's -i asks for the bytes as they are; with -T in its place, as in the text tests,
    // line ends would be converted and the comparison below would fail.
    StartPeer({"gkermit", "-q", "-i", "-P", "-r"}, theirs_.Path());
    StartOurs({"send", "--protocol", "kermit", "d.bin"}, ours_.Path());
    ExpectBothSucceed();
    EXPECT_TRUE(ReadFileBytes(theirs_ / "d.bin") == data);
}

TEST_F(GkermitTest, TextFromGkermitGetsCrLf) {
    WriteFileBytes(theirs_ / "t.txt", "alpha\nbeta\n");
    StartOurs({"receive", "--protocol", "kermit"}, ours_.Path());
    StartPeer({"gkermit", "-q", "-T", "-P", "-s", "t.txt"}, theirs_.Path());
    ExpectBothSucceed();
    // The file has bare LF on the peer's side, so the two line ends add two bytes: 11 bytes there,
    // 13 here.
    EXPECT_EQ(ReadFileBytes(ours_ / "t.txt"), "alpha\r\nbeta\r\n");
}

TEST_F(GkermitTest, TextToGkermitInTextMode) {
    WriteFileBytes(ours_ / "t.txt", "alpha\r\nbeta\r\n");
    StartPeer({"gkermit", "-q", "-T", "-P", "-r"}, theirs_.Path());
    StartOurs({"send", "--protocol", "kermit", "t.txt"}, ours_.Path());
    ExpectBothSucceed();
    // The reverse of the test above: 13 bytes leave our side and gkermit stores 11, without the
    // CRs.
    EXPECT_EQ(ReadFileBytes(theirs_ / "t.txt"), "alpha\nbeta\n");
}

TEST_F(GkermitTest, EvenParityUsesEighthBitQuotingBothWays) {
    // Parity takes the eighth bit of a character on the line, so a byte with that bit set has to
    // travel as a prefix and a seven-bit character. The run of 236 (0xEC) at 5100 goes as a quoted
    // 0x6C, combined with a repeat count where that is in use.
    std::string data = BytesWithRuns(20000, 3);
    WriteFileBytes(theirs_ / "p.bin", data);
    StartOurs({"receive", "--protocol", "kermit", "--binary", "--parity", "e"}, ours_.Path());
    StartPeer({"gkermit", "-q", "-i", "-P", "-p", "e", "-s", "p.bin"}, theirs_.Path());
    ExpectBothSucceed();
    EXPECT_TRUE(ReadFileBytes(ours_ / "p.bin") == data);

    std::filesystem::remove(theirs_ / "p.bin");
    // The way back uses a new name, so a q.bin on the peer's side can only come from this second
    // transfer.
    WriteFileBytes(ours_ / "q.bin", data);
    StartPeer({"gkermit", "-q", "-i", "-P", "-p", "e", "-r"}, theirs_.Path());
    StartOurs({"send", "--protocol", "kermit", "--parity", "e", "q.bin"}, ours_.Path());
    ExpectBothSucceed();
    EXPECT_TRUE(ReadFileBytes(theirs_ / "q.bin") == data);
}

// The same peer, but nobody told us about the parity: its Send-Init shows it, both ways.
TEST_F(GkermitTest, ParityIsFoundWithoutBeingTold) {
    // Our commands in this loop carry no --parity, while the peer is told a different one on each
    // turn.
    for (const char* parity : {"e", "o", "m"}) {
        SCOPED_TRACE(parity);
        std::string data = BytesWithRuns(20000, 5);
        WriteFileBytes(theirs_ / "p.bin", data);
        // The seed is fixed, so all turns use the same bytes. A copy left from the turn before
        // would satisfy the comparison even if nothing arrived.
        std::filesystem::remove(ours_ / "p.bin");
        StartOurs({"receive", "--protocol", "kermit", "--binary"}, ours_.Path());
        StartPeer({"gkermit", "-q", "-i", "-P", "-p", parity, "-s", "p.bin"}, theirs_.Path());
        ExpectBothSucceed();
        EXPECT_TRUE(ReadFileBytes(ours_ / "p.bin") == data);

        std::filesystem::remove(theirs_ / "q.bin");
        WriteFileBytes(ours_ / "q.bin", data);
        StartPeer({"gkermit", "-q", "-i", "-P", "-p", parity, "-r"}, theirs_.Path());
        StartOurs({"send", "--protocol", "kermit", "q.bin"}, ours_.Path());
        ExpectBothSucceed();
        EXPECT_TRUE(ReadFileBytes(theirs_ / "q.bin") == data);
    }
    // This runs after the loop and looks for the middle turn's message, so it relies on the log
    // keeping the output of earlier runs.
    EXPECT_NE(OurLog().find("Send-Init arrived with odd parity"), std::string::npos) << OurLog();
}

// Long packets when both sides offer them, both ways, binary and text, with gkermit and with
// C-Kermit; C-Kermit held to short packets (-e 90) gets the classic ones.
TEST_F(GkermitTest, LongPacketsWhenBothOfferThem) {
    // Without C-Kermit the test still checks gkermit and then returns early as passed, not
    // skipped.
    const bool ckermit = !TPtyPeer::FindProgram("kermit").empty();
    std::string data = BytesWithRuns(300000, 6);
    std::string text, unix;
    // Both strings are built side by side: ours with CR LF, and the LF form expected from a peer
    // receiving with -T. They differ by one byte a line, 228890 against 208890 bytes.
    for (int i = 0; i < 20000; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
        unix += "line " + std::to_string(i) + "\n";
    }
    WriteFileBytes(theirs_ / "l.bin", data);
    WriteFileBytes(ours_ / "t.txt", text);
    WriteFileBytes(ours_ / "s.bin", data);
    // Rows are filled by position and both members have the same type, so swapping the two
    // commands would still compile.
    struct Peer {
        std::vector<std::string> receive, send;  // the peer's command, before its file name
    };
    std::vector<Peer> peers = {
        {{"gkermit", "-q", "-T", "-P", "-r"}, {"gkermit", "-q", "-i", "-P", "-s"}}};
    // C-Kermit talks on its controlling terminal: make the pseudo-terminal that.
    if (ckermit)
        peers.push_back({{"setsid", "-w", "-c", "kermit", "-Y", "-q", "-T", "-P", "-r"},
                         {"setsid", "-w", "-c", "kermit", "-Y", "-q", "-i", "-P", "-s"}});
    for (const Peer& peer : peers) {
        SCOPED_TRACE(peer.send[0] == "setsid" ? "C-Kermit" : "gkermit");
        // The log grows over the runs. Searching from this offset stops the gkermit turn's message
        // from passing for C-Kermit's.
        size_t before = OurLog().size();
        std::filesystem::remove(ours_ / "l.bin");
        StartOurs({"receive", "--protocol", "kermit", "--binary"}, ours_.Path());
        // The command ends in -s, which takes the file name, so the name must be added last, on a
        // copy because the row is const.
        std::vector<std::string> send = peer.send;
        send.push_back("l.bin");
        StartPeer(send, theirs_.Path());
        ExpectBothSucceed();
        EXPECT_TRUE(ReadFileBytes(ours_ / "l.bin") == data);
        EXPECT_NE(OurLog().find("Long packets: up to ", before), std::string::npos) << OurLog();

        // A fresh offset is needed, since the receive just done has logged a "Long packets" line
        // of its own.
        before = OurLog().size();
        std::filesystem::remove(theirs_ / "t.txt");
        StartPeer(peer.receive, theirs_.Path());
        // Setting the packet length here is what lets the check below name an exact 2000; the
        // receive above sets none and matches only the start of the message.
        StartOurs({"send", "--protocol", "kermit", "--kermit-packet", "2000", "t.txt"},
                  ours_.Path());
        ExpectBothSucceed();
        EXPECT_TRUE(ReadFileBytes(theirs_ / "t.txt") == unix);
        EXPECT_NE(OurLog().find("Long packets: up to 2000 characters", before), std::string::npos);
    }
    if (!ckermit) return;
    size_t before = OurLog().size();
    StartPeer({"setsid", "-w", "-c", "kermit", "-Y", "-q", "-i", "-P", "-e", "90", "-r"},
              theirs_.Path());
    StartOurs({"send", "--protocol", "kermit", "s.bin"}, ours_.Path());
    ExpectBothSucceed();
    EXPECT_TRUE(ReadFileBytes(theirs_ / "s.bin") == data);
    // Here finding nothing is the pass. The offset matters again, because the transfers above did
    // log long packets.
    EXPECT_EQ(OurLog().find("Long packets", before), std::string::npos) << OurLog();
}

// Sliding windows with C-Kermit and streaming with gkermit, both ways, when both sides offer
// them; C-Kermit without windows gets the stop-and-wait exchange.
TEST_F(GkermitTest, WindowsAndStreamingWhenBothOfferThem) {
    // setsid -c makes the pseudo-terminal the controlling one, and -w makes it wait for kermit and
    // hand on its exit status; without -w it could exit before the transfer ends.
    const std::vector<std::string> ck = {"setsid", "-w", "-c", "kermit", "-Y", "-q", "-i", "-P"};
    struct Row {
        const char* name;
        std::vector<std::string> peerSend, peerReceive, ourOptions;
        const char* logged;  // null: nothing negotiated
    };
    // This row offers streaming and a window of 8 together, and expects the streaming message.
    std::vector<Row> rows = {
        {"gkermit-streaming",
         {"gkermit", "-q", "-i", "-P", "-s"},
         {"gkermit", "-q", "-i", "-P", "-r"},
         {"--kermit-stream", "--kermit-window", "8"},
         "Streaming: data packets are not acknowledged"},
    };
    if (!TPtyPeer::FindProgram("kermit").empty()) {
        auto with = [&](std::vector<std::string> tail) {
            std::vector<std::string> v = ck;
            v.insert(v.end(), tail.begin(), tail.end());
            return v;
        };
        // The smaller offer wins: 31 from us and 20 from the peer (-v 20) give the 20 in the
        // expected message.
        rows.push_back({"ckermit-windows",
                        with({"-v", "20", "-s"}),
                        with({"-v", "20", "-r"}),
                        {"--kermit-window", "31", "--kermit-packet", "1000"},
                        "Sliding windows: up to 20 packets in flight"});
        // A peer window of 1 brings the result down to 1, one packet at a time, so neither message
        // may appear.
        rows.push_back({"ckermit-without-windows",
                        with({"-v", "1", "-s"}),
                        with({"-v", "1", "-r"}),
                        {"--kermit-window", "31"},
                        nullptr});
    }
    std::string data = BytesWithRuns(400000, 7);
    WriteFileBytes(theirs_ / "w.bin", data);
    WriteFileBytes(ours_ / "v.bin", data);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (bool sending : {false, true}) {
            SCOPED_TRACE(sending ? "ours sends" : "ours receives");
            size_t before = OurLog().size();
            std::vector<std::string> ours = {sending ? "send" : "receive", "--protocol", "kermit"};
            ours.insert(ours.end(), r.ourOptions.begin(), r.ourOptions.end());
            if (sending) {
                // The previous row left the same bytes under this name, so a stale copy would hide
                // a failed transfer.
                std::filesystem::remove(theirs_ / "v.bin");
                ours.push_back("v.bin");
                std::vector<std::string> peer = r.peerReceive;
                StartPeer(peer, theirs_.Path());
                StartOurs(ours, ours_.Path());
            } else {
                std::filesystem::remove(ours_ / "w.bin");
                ours.push_back("--binary");
                StartOurs(ours, ours_.Path());
                std::vector<std::string> peer = r.peerSend;
                peer.push_back("w.bin");
                StartPeer(peer, theirs_.Path());
            }
            ExpectBothSucceed();
            EXPECT_TRUE(ReadFileBytes(sending ? theirs_ / "v.bin" : ours_ / "w.bin") == data);
            std::string log = OurLog().substr(before);
            // The null test also keeps a null pointer out of find, which needs a real string.
            if (r.logged)
                EXPECT_NE(log.find(r.logged), std::string::npos) << log;
            else
                EXPECT_TRUE(log.find("Sliding windows") == std::string::npos &&
                            log.find("Streaming") == std::string::npos)
                    << log;
        }
    }
}

// Control characters left bare: ours with "--kermit-prefix minimal" into gkermit and C-Kermit,
// and C-Kermit with every one it allows unprefixed (NUL, CR and LF among them) into ours.
TEST_F(GkermitTest, BareControlCharactersBothWays) {
    const std::vector<std::string> ck = {"setsid", "-w", "-c", "kermit", "-Y", "-q", "-i", "-P"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> v = ck;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    // Unlike the rows of the window test, a row here covers one direction, and its peer command is
    // complete, file name included.
    struct Row {
        const char* name;
        bool sending;
        std::vector<std::string> peer, ourOptions;
    };
    std::vector<Row> rows = {
        {"to-gkermit", true, {"gkermit", "-q", "-i", "-P", "-r"}, {"--kermit-prefix", "minimal"}},
        {"to-gkermit-long-streaming",
         true,
         {"gkermit", "-q", "-i", "-P", "-r"},
         {"--kermit-prefix", "minimal", "--kermit-stream"}},
    };
    if (!TPtyPeer::FindProgram("kermit").empty()) {
        rows.push_back({"to-ckermit-windows",
                        true,
                        with({"-v", "20", "-r"}),
                        {"--kermit-prefix", "minimal", "--kermit-window", "20"}});
        // C-Kermit reads this before it acts on its command line.
        WriteFileBytes(tmp_ / "bare.ksc", "set control unprefixed all\n");
        rows.push_back({"from-ckermit-unprefixed",
                        false,
                        with({"-y", tmp_ / "bare.ksc", "-v", "20", "-s", "u.bin"}),
                        {"--kermit-window", "20"}});
    }
    std::string data = RandomBytes(300000, 11);
    // Random data alone does not guarantee that a given value occurs. This adds all 256 values
    // three times each, 768 bytes, so no control character is left out. The counter is an int
    // because a char could not reach 256.
    for (int b = 0; b < 256; ++b)
        data.append(3, static_cast<char>(b));
    WriteFileBytes(theirs_ / "u.bin", data);
    WriteFileBytes(ours_ / "u.bin", data);
    // The sending rows replace the peer's u.bin with the copy they deliver, and the receiving row,
    // which comes last, then sends that copy back.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        size_t before = OurLog().size();
        std::vector<std::string> ours = {r.sending ? "send" : "receive", "--protocol", "kermit"};
        ours.insert(ours.end(), r.ourOptions.begin(), r.ourOptions.end());
        if (r.sending) {
            std::filesystem::remove(theirs_ / "u.bin");
            ours.push_back("u.bin");
            StartPeer(r.peer, theirs_.Path());
            StartOurs(ours, ours_.Path());
        } else {
            std::filesystem::remove(ours_ / "u.bin");
            ours.push_back("--binary");
            StartOurs(ours, ours_.Path());
            StartPeer(r.peer, theirs_.Path());
        }
        ExpectBothSucceed();
        EXPECT_TRUE(ReadFileBytes((r.sending ? theirs_ : ours_) / "u.bin") == data);
        // Only the sending rows pass --kermit-prefix; in the receiving row the peer is the one
        // leaving characters bare.
        if (r.sending)
            EXPECT_NE(OurLog().find("Control characters go unprefixed", before), std::string::npos)
                << OurLog().substr(before);
    }
}

TEST_F(GkermitTest, OfferedParentPathLandsInTheCurrentDirectory) {
    std::string data = RandomBytes(3000, 4);
    WriteFileBytes(theirs_ / "x", data);
    std::filesystem::create_directory(ours_ / "in");
    // We run one level below ours_, so a "../x" taken literally would land in ours_ itself, where
    // the last check can see it.
    StartOurs({"receive", "--protocol", "kermit", "--binary"}, ours_ / "in");
    // The peer reads its local x but offers it under the name given with -a; -P keeps gkermit from
    // altering that name.
    StartPeer({"gkermit", "-q", "-i", "-P", "-s", "x", "-a", "../x"}, theirs_.Path());
    ExpectBothSucceed();
    EXPECT_TRUE(ReadFileBytes(ours_ / "in/x") == data);
    EXPECT_FALSE(std::filesystem::exists(ours_ / "x"));
}

// C-Kermit sends attributes (date and size) when we announce that we take them: the file gets
// the sender's date.
TEST_F(GkermitTest, CKermitAttributesSetTheFileTime) {
    // The whole test depends on C-Kermit, so it reports a skip where the mixed tests just leave
    // out rows.
    if (TPtyPeer::FindProgram("kermit").empty())
        GTEST_SKIP() << "C-Kermit ('kermit') is not installed (scripts/setup installs ckermit)";
    std::string data = RandomBytes(5000, 5);
    WriteFileBytes(theirs_ / "c.bin", data);
    // 3 February 2001 04:05:06 in the sender's local time.
    struct tm fields = {};
    // Years count from 1900 and months from 0, so 101 and 1 mean February 2001.
    fields.tm_year = 101;
    fields.tm_mon = 1;
    fields.tm_mday = 3;
    fields.tm_hour = 4;
    fields.tm_min = 5;
    fields.tm_sec = 6;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    fields.tm_isdst = -1;
    time_t when = mktime(&fields);
    struct utimbuf times = {when, when};
    ASSERT_EQ(utime((theirs_ / "c.bin").c_str(), &times), 0);
    StartOurs({"receive", "--protocol", "kermit", "--binary"}, ours_.Path());
    // C-Kermit talks on its controlling terminal: make the pseudo-terminal that.
    StartPeer({"setsid", "-w", "-c", "kermit", "-Y", "-q", "-i", "-P", "-s", "c.bin"},
              theirs_.Path());
    ExpectBothSucceed();
    EXPECT_TRUE(ReadFileBytes(ours_ / "c.bin") == data);
    // This tells two failures apart: no attribute packet came, or one came and its date was not
    // applied.
    EXPECT_NE(ReadFileBytes(errPath_).find("Received an 'A' packet"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat((ours_ / "c.bin").c_str(), &st), 0);
    // A file merely written now would carry today's time, so equality shows that the sender's date
    // was used. Both programs run on one machine, so the local time converts back to the same
    // value.
    EXPECT_EQ(st.st_mtime, when);
}

}  // namespace
}  // namespace tarnel::test
