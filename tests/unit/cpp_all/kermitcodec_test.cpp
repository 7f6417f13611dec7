// Kermit's data encoding: quoting, eighth-bit prefixes and repeat counts, and the type-1 check.
#include "cpp_all/kermitcodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel {
namespace {

// Zero in either argument turns that prefix off, and the character then travels as ordinary data;
// the remaining fields keep their defaults.
TKermitCodec Codec(uint8_t qbin, uint8_t repeat) {
    TKermitCodec c;
    c.qbin = qbin;
    c.repeat = repeat;
    return c;
}

// The callback gets a byte with its count, so a repeat item is expanded here, n copies at a time.
std::string Decode(const TKermitCodec& c, const std::string& data) {
    std::string out;
    c.Decode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), [&](uint8_t b, int n) {
        out.append(static_cast<size_t>(n), static_cast<char>(b));
        return true;
    });
    return out;
}

TEST(KermitCodec, EncodingTable) {
    struct Row {
        const char* name;
        uint8_t qbin, repeat;
        std::string bytes;
        int run;
        std::string wire;
    };
    // Counts travel as count + 32: 5 becomes "%" and 94 becomes "~", so in "~~#A" the second tilde
    // is the count. Control quoting flips bit 6: 0x8D loses its high bit to "&", and the remaining
    // 0x0D becomes "M", giving "&#M".
    const std::vector<Row> rows = {
        {"plain-letter", 0, 0, "A", 1, "A"},
        {"control-is-quoted", 0, 0, "\x01", 1, "#A"},
        {"delete-is-quoted", 0, 0, "\x7f", 1, "#?"},
        {"quote-character-itself", 0, 0, "#", 1, "##"},
        {"high-control-without-qbin-keeps-bit", 0, 0, "\x81", 1, "#\xc1"},
        {"high-bit-with-qbin", '&', 0, "\xc1", 1, "&A"},
        {"high-control-with-qbin", '&', 0, "\x8d", 1, "&#M"},
        {"qbin-character-is-quoted-when-active", '&', 0, "&", 1, "#&"},
        {"qbin-character-plain-when-inactive", 0, 0, "&", 1, "&"},
        {"repeat-character-is-quoted-when-active", 0, '~', "~", 1, "#~"},
        {"run-of-two-stays-plain", 0, '~', "x", 2, "xx"},
        {"run-of-five-is-a-repeat-item", 0, '~', "x", 5, "~%x"},
        {"run-of-94", 0, '~', "\x01", 94, "~~#A"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TKermitCodec c = Codec(r.qbin, r.repeat);
        std::string out;
        c.AppendRun(out, static_cast<uint8_t>(r.bytes[0]), r.run);
        EXPECT_EQ(out, r.wire);
        // Decoding needs the same qbin and repeat as encoding, otherwise the prefixes would be
        // read as data.
        EXPECT_EQ(Decode(c, out), std::string(static_cast<size_t>(r.run), r.bytes[0]));
    }
}

TEST(KermitCodec, EveryByteSurvivesBothWays) {
    for (uint8_t qbin : {uint8_t{0}, uint8_t{'&'}}) {
        TKermitCodec c = Codec(qbin, '~');
        std::string all, wire;
        for (int b = 0; b < 256; ++b) {
            all += static_cast<char>(b);
            c.AppendByte(wire, static_cast<uint8_t>(b));
        }
        EXPECT_EQ(Decode(c, wire), all);
        // Without a qbin, bytes from 0x80 up keep their high bit on the line, so the limit holds
        // only with one.
        if (qbin) {
            for (unsigned char ch : wire)
                EXPECT_LT(ch, 0x80) << "a 7-bit line would lose it";
        }
    }
}

TEST(KermitCodec, PeerPrefixesDecode) {
    TKermitCodec c = Codec('&', '~');
    c.peerQctl = '#';
    // The prefixes nest as repeat, eighth bit, control: "~$" is a count of 4 (36 - 32) applied to
    // "&#M", or 0x8D.
    EXPECT_EQ(Decode(c, "&A~$&#M"), std::string("\xc1\x8d\x8d\x8d\x8d", 5));
    // The prefix is still consumed, but the high bit is dropped: 0xC1 becomes 0x41.
    c.sevenBit = true;
    EXPECT_EQ(Decode(c, "&A"), "A");
    // A prefix cut off at the end of the data is dropped, not read past.
    EXPECT_EQ(Decode(Codec('&', '~'), "ab&"), "ab");
    // A repeat prefix without its count yields nothing either.
    EXPECT_EQ(Decode(Codec(0, '~'), "~"), "");
}

TEST(KermitCodec, TypeOneCheck) {
    // A bare ACK with sequence 0: LEN "#", SEQ " ", TYPE "Y" sum to 0x9C; 0x9C + 2 = 0x9E,
    // and its low six bits (30) give the check ">".
    const uint8_t ack[] = {'#', ' ', 'Y'};
    // The 2 added is the sum's top two bits, 0x9C >> 6; ToChar then makes 30 into 62, ">".
    EXPECT_EQ(TKermitCodec::ToChar(TKermitCodec::Check1(ack, 3)), '>');
    EXPECT_EQ(TKermitCodec::UnChar('~'), 94);
    EXPECT_EQ(TKermitCodec::Ctl('@'), 0);
}

}  // namespace
}  // namespace tarnel
