// Kermit's character encodings: the printable-character transforms, the type-1 check, and the
// quoting of packet data.
//
// tochar(x) = x + 32 carries a small number as a printable character, unchar undoes it, and ctl
// flips bit 6 (a control character becomes printable and back). The type-1 check is the 8-bit sum
// s of the characters LEN, SEQ, TYPE and DATA folded to six bits: (s + (s >> 6)) & 63.
//
// Data encoding (one item per byte or per run):
//   - a run of three or more equal bytes (when repeat counts are on) travels as the repeat
//     character, tochar(run length, at most 94) and one encoded copy; runs of one or two are plain
//     copies;
//   - a byte with the high bit set, while eighth-bit quoting is active, is the QBIN character and
//     then the byte without its high bit;
//   - a control byte (0..31, 127, ignoring the high bit) is "#" and the byte XOR 0x40, unless
//     `bare` lets it go as it is (the receiver reads a packet by its length, so any byte may be
//     in the data; which ones the link carries is the sender's choice);
//   - "#" itself, and the QBIN and repeat characters when they are in use, are "#" and the
//     character.
// Decoding reverses this with the peer's prefix characters. The codec holds the negotiated
// settings and no other state, so one codec encodes and decodes a whole transfer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnel {

class TKermitCodec {
  public:
    static constexpr int kMaxRun = 94;

    static uint8_t ToChar(int x) { return static_cast<uint8_t>(x + 32); }
    static int UnChar(uint8_t c) { return c - 32; }
    static uint8_t Ctl(uint8_t c) { return c ^ 0x40; }
    static int Check1(const uint8_t* chars, size_t n);

    // Negotiated settings.
    uint8_t qctl = '#';      // our control prefix
    uint8_t peerQctl = '#';  // the peer's control prefix (decoding)
    uint8_t qbin = 0;        // eighth-bit prefix when quoting is active, else 0
    uint8_t repeat = 0;      // repeat prefix when repeat counts are on, else 0
    bool sevenBit = false;   // drop the high bit of every byte
    // The control bytes (by their value as sent, after eighth-bit quoting) that go unprefixed.
    std::array<bool, 256> bare = {};

    // Appends the encoding of `count` copies of `b` (1..94) as one item: a repeat item when
    // count >= 3 and repeat counts are on, else `count` single items.
    void AppendRun(std::string& out, uint8_t b, int count) const;
    // Appends one byte without repeat counting.
    void AppendByte(std::string& out, uint8_t b) const;
    // Decodes `n` characters, calling sink(byte, count) per item; answers false when it stops
    // early because the sink refused (answered false). A prefix with nothing after it at the end
    // of the data is dropped.
    template <class Sink>
    bool Decode(const uint8_t* data, size_t n, Sink&& sink) const {
        size_t i = 0;
        while (i < n) {
            int count = 1;
            uint8_t c = data[i++];
            if (repeat && c == repeat) {
                if (i >= n) break;
                count = UnChar(data[i++]);
                if (count < 0) count = 0;
                if (i >= n) break;
                c = data[i++];
            }
            uint8_t high = 0;
            if (qbin && c == qbin) {
                if (i >= n) break;
                high = 0x80;
                c = data[i++];
            }
            if (c == peerQctl) {
                if (i >= n) break;
                c = data[i++];
                int low = c & 0x7F;
                if (low >= 63 && low <= 95) c = Ctl(c);
            }
            c |= high;
            if (sevenBit) c &= 0x7F;
            if (!sink(c, count)) return false;
        }
        return true;
    }
};

}  // namespace tarnel
