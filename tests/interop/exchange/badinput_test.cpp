// A host that misbehaves: stray bytes, a flood of them, silence, megabytes without a line end,
// the carrier dropped at one step after another, NUL bytes in letters. A delivery run that also
// fetches must end within the script's own time-outs, and every letter must be somewhere: each
// outgoing one either delivered (Sent, in the In Box) or back in the Out Box as New, each
// received one whole in the In Box, and no exchange file left behind.
#include "callfixture.h"
#include "tools/tarnel/commands.h"

namespace tarnel::test {
namespace {

struct Fault {
    const char* name;
    const char* script;
    std::vector<std::string> host;
    bool allThrough;  // the run must still deliver and fetch everything
};

void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.name;
}

class BadHost : public TCallFixture, public ::testing::WithParamInterface<Fault> {};

TEST_P(BadHost, EndsInTimeAndLosesNoLetter) {
    const Fault& f = GetParam();
    // Short time-outs make the failing rows end quickly. A row that must get everything through
    // keeps the script's own: it waits for the host's prompt after each transfer, and a loaded
    // machine can take longer than a short time-out to close the host's transfer program.
    ExampleScript(f.script, !f.allThrough);
    Services({{"Host", f.script}});
    OutBox({{"bob@example", "One", "First letter\r\n", "Host"},
            {"carol@example", "Two", "Second letter\r\n", "Host"}});
    Mailbox("mail0001.txt", "From: ann@example\nSubject: In one\n\nFirst text.\n");
    Mailbox("mail0002.txt", "From: dan@example\nSubject: In two\n\nSecond text.\n");
    Settings("AlwaysFetch=1\n");
    StartHost(f.host);
    TToolRun run = Tool("deliver", {}, 90000);
    ASSERT_GE(run.status, 0) << "still running after 90 s\n" << run.err << HostLog();
    // A call that failed, or a transfer that did; never a write fault or a port in use.
    EXPECT_TRUE(run.status <= 1 || run.status == tool::kExitTransferFailed) << run.err;

    auto in = InBox();
    auto out = OutBoxLetters();
    EXPECT_EQ(Count(out, LetterStatus::New), out.size());
    EXPECT_EQ(Count(in, LetterStatus::Sent) + out.size(), 2u) << run.err << HostLog();
    for (const auto& l : in) {
        if (l.status == LetterStatus::Received) {
            EXPECT_NE(l.text.find(" text."), std::string::npos) << l.text;
        }
    }
    EXPECT_FALSE(fs::exists(Data("mail.tmp")));
    if (f.allThrough) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Count(in, LetterStatus::Sent), 2u);
        EXPECT_EQ(Count(in, LetterStatus::Received), 2u) << run.err << ModemLogTail() << HostLog();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadHost,
    ::testing::Values(
        Fault{"StrayBytesInText", "host-ascii.scr", {"--garbage-every", "5"}, false},
        Fault{"StrayByteAfterEveryByte", "host-zmodem.scr", {"--garbage-every", "1"}, false},
        Fault{"NeverPrompts", "host-zmodem.scr", {"--silent"}, false},
        Fault{"MegabytesWithoutALineEnd", "host-zmodem.scr", {"--flood", "3000000"}, true},
        Fault{"DropInBanner", "host-zmodem.scr", {"--drop-after", "20", "--hangup-closes"}, false},
        Fault{"DropAtLogin", "host-zmodem.scr", {"--drop-after", "45", "--hangup-closes"}, false},
        Fault{"DropAtMenu", "host-zmodem.scr", {"--drop-after", "110", "--hangup-closes"}, false},
        Fault{"DropAfterUpload",
              "host-zmodem.scr",
              {"--drop-after", "400", "--hangup-closes"},
              false},
        Fault{"DropLate", "host-zmodem.scr", {"--drop-after", "1500", "--hangup-closes"}, false},
        Fault{"DropInTransfer",
              "host-zmodem.scr",
              {"--drop-in-transfer", "300", "--hangup-closes"},
              false},
        Fault{"DropInTextCapture",
              "host-ascii.scr",
              {"--drop-after", "300", "--hangup-closes"},
              false},
        Fault{"DropWithoutClosingTheLine", "host-ascii.scr", {"--drop-after", "300"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// NUL bytes inside a letter reach the In Box by text capture and by protocol, with the text
// around them.
class NulBytes : public TCallFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(NulBytes, InALetterDoNotCutIt) {
    ExampleScript(GetParam(), true);
    Services({{"Host", GetParam()}});
    const char raw[] = "From: nul@example\nSubject: Nul\n\nBefore\0\0after.\nNext line.\n";
    Mailbox("mail0001.txt", std::string(raw, sizeof raw - 1));
    StartHost();
    TToolRun run = Tool("fetch", {"--all"}, 60000);
    ASSERT_EQ(run.status, 0) << run.err << HostLog();
    auto in = InBox();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].from, "nul@example");
    EXPECT_EQ(in[0].subject, "Nul");
    EXPECT_NE(in[0].text.find("Before"), std::string::npos) << in[0].text;
    EXPECT_NE(in[0].text.find("after."), std::string::npos) << in[0].text;
    EXPECT_NE(in[0].text.find("Next line."), std::string::npos) << in[0].text;
}

INSTANTIATE_TEST_SUITE_P(Styles, NulBytes, ::testing::Values("host-ascii.scr", "host-zmodem.scr"),
                         [](const auto& info) {
                             return std::string(info.param).substr(5, 5) == "ascii"
                                        ? std::string("Text")
                                        : std::string("ZMODEM");
                         });

}  // namespace
}  // namespace tarnel::test
