// The telnet coder as transcripts: what the peer sends, the data we take from it and the answers
// we put on the wire. Every row is also fed one byte at a time, which must give the same result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/telnetcodec.h"

namespace tarnel::test {
namespace {

using C = TTelnetCodec;

// Builds a string from numbers so that bytes such as 0 and 0xff can be listed freely; a zero is
// stored like any other byte, where a C literal converted without a length would stop at it.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

// One transcript: `in` is what arrives, `data` what is left for the reader once commands are taken
// out, and `wire` the exact answers. An empty `wire` means that staying silent is part of the
// requirement.
struct NegotiationCase {
    const char* name;
    bool askBinary;  // we asked for binary both ways before the peer spoke
    std::string in;
    std::string data;
    std::string wire;
};

// Answers are due only when an option changes state or a request is refused, which is what keeps
// two peers from answering each other endlessly: a second WILL for the same option gets nothing.
// CR NUL becomes CR until the sender has switched to binary, after which the NUL is data. The
// window size goes out as two 16-bit numbers, high byte first, so 0, 80, 0, 24 means 80 columns by
// 24 rows. In the doubled-IAC row the literal is split because "\xffb" would be read as one longer
// hex escape.
const std::vector<NegotiationCase> kCases = {
    {"do-binary-answered-will", false, B({C::kIac, C::kDo, C::kBinary}), "",
     B({C::kIac, C::kWill, C::kBinary})},
    {"host-echo-accepted", false, B({C::kIac, C::kWill, C::kEcho}), "",
     B({C::kIac, C::kDo, C::kEcho})},
    {"our-echo-refused", false, B({C::kIac, C::kDo, C::kEcho}), "",
     B({C::kIac, C::kWont, C::kEcho})},
    {"unknown-option-refused-both-ways", false, B({C::kIac, C::kDo, 5, C::kIac, C::kWill, 5}), "",
     B({C::kIac, C::kWont, 5, C::kIac, C::kDont, 5})},
    {"confirmation-of-our-request-is-not-answered", true,
     B({C::kIac, C::kWill, C::kBinary, C::kIac, C::kDo, C::kBinary}), "", ""},
    {"refusal-of-our-request-is-not-answered", true,
     B({C::kIac, C::kWont, C::kBinary, C::kIac, C::kDont, C::kBinary}), "", ""},
    {"repeated-will-answered-once", false,
     B({C::kIac, C::kWill, C::kSga, C::kIac, C::kWill, C::kSga}), "",
     B({C::kIac, C::kDo, C::kSga})},
    {"will-then-wont-acknowledged", false,
     B({C::kIac, C::kWill, C::kSga, C::kIac, C::kWont, C::kSga}), "",
     B({C::kIac, C::kDo, C::kSga, C::kIac, C::kDont, C::kSga})},
    {"wont-for-an-option-off-is-ignored", false, B({C::kIac, C::kWont, 7, C::kIac, C::kDont, 7}),
     "", ""},
    {"doubled-iac-is-one-data-byte", false, "a" + B({C::kIac, C::kIac}) + "b",
     "a\xff"
     "b",
     ""},
    {"cr-nul-is-cr-from-a-text-sender", false, std::string("x\r\0y", 4), "x\ry", ""},
    {"cr-lf-passes", false, "x\r\ny", "x\r\ny", ""},
    {"cr-nul-kept-from-a-binary-sender", true,
     B({C::kIac, C::kWill, C::kBinary}) + std::string("\r\0", 2), std::string("\r\0", 2), ""},
    {"terminal-type-sent-when-asked", false,
     B({C::kIac, C::kDo, C::kTermType, C::kIac, C::kSb, C::kTermType, 1, C::kIac, C::kSe}), "",
     B({C::kIac, C::kWill, C::kTermType, C::kIac, C::kSb, C::kTermType, 0}) + "ANSI" +
         B({C::kIac, C::kSe})},
    {"window-size-sent-with-consent", false, B({C::kIac, C::kDo, C::kNaws}), "",
     B({C::kIac, C::kWill, C::kNaws, C::kIac, C::kSb, C::kNaws, 0, 80, 0, 24, C::kIac, C::kSe})},
    {"terminal-type-not-sent-unless-agreed", false,
     B({C::kIac, C::kSb, C::kTermType, 1, C::kIac, C::kSe}) + "ok", "ok", ""},
    {"endless-subnegotiation-is-cut-and-skipped", false,
     B({C::kIac, C::kSb, C::kTermType}) + std::string(5000, '\x01') + B({C::kIac, C::kSe}) + "ok",
     "ok", ""},
    {"command-inside-subnegotiation-ends-it", false,
     B({C::kIac, C::kSb, C::kTermType, 1, C::kIac, C::kWill, C::kSga}) + "z", "z",
     B({C::kIac, C::kDo, C::kSga})},
    {"nop-go-ahead-and-unknown-commands-dropped", false,
     B({C::kIac, 241, 'a', C::kIac, 249, 'b', C::kIac, 200, 'c'}), "abc", ""},
    {"binary-data-with-ff-runs", true,
     B({C::kIac, C::kWill, C::kBinary}) + B({0, C::kIac, C::kIac, C::kIac, C::kIac, 13, 0, 10}),
     B({0, 0xff, 0xff, 13, 0, 10}), ""},
};

// Found by googletest through the argument's namespace, so a failing row is reported by its name
// instead of a dump of its fields.
void PrintTo(const NegotiationCase& c, std::ostream* os) {
    *os << c.name;
}

class Negotiation : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(Negotiation, Transcript) {
    const auto& c = GetParam();
    // Each pass starts with a new codec, since option states would carry over and an already
    // accepted WILL would go unanswered. Feeding single bytes puts a call boundary inside every
    // command, so the codec must remember between calls that it has seen an IAC, a verb or half a
    // subnegotiation.
    for (bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "one byte at a time" : "whole");
        TTelnetCodec codec(TTelnetCodec::ClientPolicy());
        // Our own requests are collected in `asked`, apart from `wire`, so that the comparison
        // sees only answers to the peer.
        std::string asked, data, wire;
        if (c.askBinary) {
            codec.AskLocal(C::kBinary, asked);
            codec.AskRemote(C::kBinary, asked);
        }
        const auto* in = reinterpret_cast<const uint8_t*>(c.in.data());
        if (byteByByte) {
            for (size_t i = 0; i < c.in.size(); ++i)
                codec.Decode(in + i, 1, data, wire);
        } else {
            codec.Decode(in, c.in.size(), data, wire);
        }
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(wire, c.wire);
    }
}

// Googletest accepts only letters, digits and underscores in these names, so each dash is
// replaced; names must also stay unique among the rows.
INSTANTIATE_TEST_SUITE_P(Telnet, Negotiation, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == '-') ch = '_';
    return n;
});

TEST(TelnetEncode, FfDoubledAlwaysAndLoneCrPaddedUntilBinary) {
    TTelnetCodec codec(TTelnetCodec::ClientPolicy());
    // Five bytes: a, FF, CR, LF, CR. The last CR has nothing after it, so the encoder cannot wait
    // for a following byte to decide.
    const std::string data("a\xff\r\n\r", 5);
    std::string wire;
    codec.Encode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), wire);
    // Eight bytes: FF is doubled and each CR gets a NUL, the one before LF included. The length is
    // given because the text contains NULs.
    EXPECT_EQ(wire, std::string("a\xff\xff\r\0\n\r\0", 8));

    std::string asked, got, answers;
    // Asking alone does not switch binary on; it takes the peer's DO, decoded below, to make
    // LocalOn true.
    codec.AskLocal(C::kBinary, asked);
    const std::string agreed = B({C::kIac, C::kDo, C::kBinary});
    codec.Decode(reinterpret_cast<const uint8_t*>(agreed.data()), agreed.size(), got, answers);
    ASSERT_TRUE(codec.LocalOn(C::kBinary));
    // Emptied so that only the second encoding is compared.
    wire.clear();
    codec.Encode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), wire);
    // In binary CR goes out bare, but FF is still doubled, because IAC keeps its meaning there:
    // five bytes become six.
    EXPECT_EQ(wire, std::string("a\xff\xff\r\n\r", 6));
}

// Two coders talking to each other settle and stop: no answer provokes another for ever.
TEST(TelnetEncode, ClientAndHostSettleOnBinaryBothWays) {
    // Both sides make requests before either has read anything, so some cross on the way: the
    // client asks the host for suppress-go-ahead while the host offers it. Each side must take the
    // crossing message as the answer to its own.
    TTelnetCodec client(TTelnetCodec::ClientPolicy()), host(TTelnetCodec::HostPolicy());
    std::string toHost, toClient, data;
    client.AskLocal(C::kBinary, toHost);
    client.AskRemote(C::kBinary, toHost);
    client.AskRemote(C::kSga, toHost);
    host.AskLocal(C::kSga, toClient);
    client.AskRemote(C::kEcho, toHost);
    host.AskLocal(C::kBinary, toClient);
    int rounds = 0;
    // `rounds` goes up only while bytes are pending, so it counts exchanges. The limit of 10 ends
    // the loop if the two never settle.
    while ((!toHost.empty() || !toClient.empty()) && ++rounds < 10) {
        std::string a, b;
        // Both sides read before either queue is replaced, so the answers of this round are not
        // seen until the next, as with messages passing each other on a line.
        host.Decode(reinterpret_cast<const uint8_t*>(toHost.data()), toHost.size(), data, b);
        client.Decode(reinterpret_cast<const uint8_t*>(toClient.data()), toClient.size(), data, a);
        toHost = a;
        toClient = b;
    }
    // At most three exchanges may be needed; reaching the limit of the loop fails here.
    EXPECT_LT(rounds, 4);
    // Negotiation must not leak a single byte into the data of either side.
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(client.LocalOn(C::kBinary) && client.RemoteOn(C::kBinary));
    EXPECT_TRUE(host.LocalOn(C::kBinary) && host.RemoteOn(C::kBinary));
    EXPECT_TRUE(client.RemoteOn(C::kSga) && host.LocalOn(C::kSga));
    EXPECT_FALSE(client.RemoteOn(C::kEcho)) << "a host that does not echo agreed to echo";
}

}  // namespace
}  // namespace tarnel::test
