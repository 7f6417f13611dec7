// Hosts on the network that misbehave, reached through the virtual modem (a telnet:// or tcp://
// port): one that floods without end, endless or broken telnet negotiation, one that never
// answers, runs of 0xFF, a connection closed in the middle of a letter. A delivery run that also
// fetches, with the example script's time-outs shortened, must end within those time-outs with
// its letters where they were: the Out Box letter still New, nothing received filed, no exchange
// file left, every data file readable, the call's record of bounded size. Where the host's prompt
// follows the noise, the script must have seen it through the noise and answered it.
#include <string>

#include "callfixture.h"
#include "exchange/sessionfile.h"
#include "exchange/sessionrecorder.h"
#include "support/scriptedtcphost.h"

namespace tarnel::test {
namespace {

using TLine = TScriptedTcpHost::TLine;

const std::string kIac = "\xff";

// Runs of 0xFF: `n` bytes of them, as they go on the wire (doubled under telnet).
std::string Ffs(size_t n, bool telnet) {
    return std::string(telnet ? 2 * n : n, '\xff');
}

struct BadNet {
    const char* name;
    bool telnet;
    std::function<void(TLine&)> part;
    const char* answer;  // what the caller must have sent back, or nullptr
    const char* script = "host-zmodem.scr";
};

void PrintTo(const BadNet& c, std::ostream* os) {
    *os << c.name;
}

void Forever(TLine& line, const std::string& chunk) {
    while (line.Send(chunk)) {
    }
}

// A quarter of a megabyte of 0xFF, the login prompt, and 0xFF without end once it is answered.
std::function<void(TLine&)> FfRunsThenPrompt(bool telnet) {
    return [telnet](TLine& line) {
        for (int i = 0; i < 64; ++i)
            line.Send(Ffs(4096, telnet));
        line.Send("\r\nlogin: ");
        line.Await("demo", 10000);
        Forever(line, Ffs(4096, telnet));
    };
}

const BadNet kCases[] = {
    {"FloodsWithoutEnd", true,
     [](TLine& line) { Forever(line, std::string(8192, 'x') + std::string("\r\0noise ", 8)); },
     nullptr},
    {"FloodsRaw", false, [](TLine& line) { Forever(line, std::string(8192, 'y')); }, nullptr},
    // Options switched on and off again and again: each request changes the state, so each is
    // answered; the host never gets to its banner.
    {"EndlessNegotiation", true,
     [](TLine& line) {
         std::string round;
         for (uint8_t o : {1, 3, 24, 31, 99, 200})
             round += kIac + "\xfb" + char(o) + kIac + "\xfc" + char(o) + kIac + "\xfd" + char(o) +
                      kIac + "\xfe" + char(o);
         Forever(line, round);
     },
     nullptr},
    // A subnegotiation that never ends swallows the prompt after it.
    {"UnendedSubnegotiation", true,
     [](TLine& line) {
         line.Send(kIac + "\xfa\x18\x01");
         Forever(line, std::string(4096, 'S') + "login: ");
     },
     nullptr},
    // Malformed commands (an SE without SB, unknown commands, a command cut at the end of a
    // segment, a terminal-type request without its end) are dropped and the prompt after
    // them still reaches the script.
    {"BrokenNegotiationThenPrompt", true,
     [](TLine& line) {
         line.Send(kIac + "\xf0" + kIac + "\x01" + kIac + "\xf1" + kIac + "\xfb");
         line.Pause(100);
         line.Send(std::string("\x05") + kIac + "\xfa\x18\x01" + std::string(200, 'z') + kIac +
                   "\xf0" + "Welcome\r\nlogin: ");
         line.Await("demo", 10000);
         line.Pause(60000);
     },
     "demo\r"},
    {"NeverAnswers", true, [](TLine& line) { line.Pause(120000); }, nullptr},
    {"FfRunsThenPromptOverTelnet", true, FfRunsThenPrompt(true), "demo\r"},
    {"FfRunsThenPromptRaw", false, FfRunsThenPrompt(false), "demo\r"},
    // The login goes through and the letter goes out by text upload; the host closes the
    // connection before the letter's end marker.
    {"ClosesMidLetter", true,
     [](TLine& line) {
         const std::pair<const char*, const char*> steps[] = {
             {"login: ", "demo\r"},
             {"password: ", "demo\r"},
             {"1 letter waiting.\r\nCommand? ", "S\r"},
             {"To: ", "bob"},
             {"Cc: ", "\r"},
             {"Subject: ", "Stays\r"},
             {"Type the letter, end it with the line --- end\r\n", "Still"}};
         for (const auto& [say, hear] : steps) {
             line.Send(say);
             if (!line.Await(hear, 10000)) return;
         }
     },
     "Still", "host-ascii.scr"},
};

class BadNetHost : public TCallFixture, public ::testing::WithParamInterface<BadNet> {};

TEST_P(BadNetHost, EndsWithinTheScriptsTimeOutsAndFilesNothingHalf) {
    const BadNet& c = GetParam();
    ExampleScript(c.script, true);
    Services({{"Net", c.script}});
    OutBox({{"bob@example", "Stays", "Still here\r\n", "Net"}});
    TScriptedTcpHost host(c.part);
    ASSERT_TRUE(host.Ok());
    std::ofstream(Data("tarnelmail.ini"))
        << "[Ports]\nCOM1=" << (c.telnet ? "telnet://" : "tcp://") << host.Address()
        << "\n[TarnelMail]\nAlwaysFetch=1\nRedialCount=0\n";
    TToolRun run = Tool("deliver", {}, 60000);
    ASSERT_GE(run.status, 0) << "still running after 60 s\n" << run.err;
    EXPECT_LT(run.seconds, 20) << run.err;
    // The script's own time-out ends the call (a call that ran its script to the end); the
    // letter it did not deliver is back in the Out Box, and the run says so.
    EXPECT_EQ(run.status, 1) << run.err << ModemLogTail();
    EXPECT_NE(run.err.find("Net: 1 letter(s) not delivered, back in the Out Box"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(host.Calls(), 1);
    if (c.answer) {
        EXPECT_NE(host.Heard().find(c.answer), std::string::npos) << ModemLogTail();
    }

    auto out = OutBoxLetters();
    ASSERT_EQ(out.size(), 1u) << run.err;
    EXPECT_EQ(out[0].status, LetterStatus::New);
    EXPECT_TRUE(InBox().empty()) << run.err;
    EXPECT_FALSE(fs::exists(Data("mail.tmp")));
    TIdxCollTInfoServ office;
    TPasswordVault vault;
    EXPECT_TRUE(LoadPostOffice(office, Data(kPostOfficeFile), &vault, nullptr));
    // The call's record reads, and a flood did not make it grow without bound.
    std::string error;
    EXPECT_TRUE(ReadSessionFile(tmp_.Read("data/" + std::string(TSessionFile::kName)), error))
        << error;
    EXPECT_LT(fs::file_size(Data(TSessionFile::kName)), TSessionRecorder::kMaxLineBytes + 65536);
}

INSTANTIATE_TEST_SUITE_P(Net, BadNetHost, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnel::test
