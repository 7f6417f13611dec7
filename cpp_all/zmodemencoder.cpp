/*
 * Turns ZMODEM headers and data subpackets into line bytes appended to the caller's vector. The
 * check is computed over the plain bytes first, and both are then escaped, or written as hex
 * digits in a hex header. A receiver must therefore undo the escaping before it verifies the
 * check.
 */
#include "cpp_all/zmodemencoder.h"

#include <array>

namespace tarnel {

namespace {

// Evaluated at compile time, with one entry for every byte value, so a lookup needs no range
// check.
constexpr std::array<bool, 256> MakeEscapeTable() {
    std::array<bool, 256> t{};
    for (uint8_t b : {0x0D, 0x10, 0x11, 0x13, 0x18, 0x8D, 0x90, 0x91, 0x93})
        t[b] = true;
    return t;
}
constexpr std::array<bool, 256> kEscape = MakeEscapeTable();

void AppendHexByte(std::vector<uint8_t>& out, uint8_t b) {
    static const char digits[] = "0123456789abcdef";
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
}

}  // namespace

bool TZmodemEncoder::NeedsEscape(uint8_t b) {
    return kEscape[b];
}

void TZmodemEncoder::PutPosition(uint8_t data[4], uint32_t position) {
    // Position 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<uint8_t>(position >> (8 * i));
}

void TZmodemEncoder::AppendEscaped(std::vector<uint8_t>& out, const uint8_t* bytes,
                                   size_t n) const {
    // Runs of bytes that need no escape are copied whole; most of a binary file is such runs.
    out.reserve(out.size() + 2 * n);
    // The reserve above may move the vector's storage, so bytes must not point into out.
    size_t i = 0;
    while (i < n) {
        size_t run = i;
        while (run < n && !kEscape[bytes[run]])
            ++run;
        out.insert(out.end(), bytes + i, bytes + run);
        // The input ended inside a plain run; going on would read bytes[n], past its end.
        if (run == n) break;
        out.push_back(zm::ZDLE);
        // 0x18 travels as 0x18 0x58; the same XOR restores it.
        out.push_back(bytes[run] ^ 0x40);
        i = run + 1;
    }
}

void TZmodemEncoder::AppendHexHeader(std::vector<uint8_t>& out, int type,
                                     const uint8_t data[4]) const {
    uint8_t raw[5] = {static_cast<uint8_t>(type), data[0], data[1], data[2], data[3]};
    out.push_back(zm::ZPAD);
    out.push_back(zm::ZPAD);
    out.push_back(zm::ZDLE);
    out.push_back(zm::ZHEX);
    for (uint8_t b : raw)
        AppendHexByte(out, b);
    uint16_t crc = static_cast<uint16_t>(crc16_.Compute(raw, 5, 0));
    AppendHexByte(out, crc >> 8);
    AppendHexByte(out, crc & 0xFF);
    out.push_back('\r');
    out.push_back('\n');
    if (type != zm::ZFIN && type != zm::ZACK) out.push_back(zm::XON);
}

void TZmodemEncoder::AppendBinaryHeader(std::vector<uint8_t>& out, uint8_t format, int type,
                                        const uint8_t data[4]) const {
    // Nine bytes hold the type, four data bytes and the longer of the two checks.
    uint8_t raw[9] = {static_cast<uint8_t>(type), data[0], data[1], data[2], data[3]};
    size_t n = 5;
    if (format == zm::ZBIN32) {
        // CRC-32 starts from all ones, is inverted and goes lowest byte first; CRC-16 starts from
        // zero and goes highest byte first.
        uint32_t crc = ~crc32_.Compute(raw, 5, 0xFFFFFFFFu);
        for (int i = 0; i < 4; ++i)
            raw[n++] = static_cast<uint8_t>(crc >> (8 * i));
    } else {
        uint16_t crc = static_cast<uint16_t>(crc16_.Compute(raw, 5, 0));
        raw[n++] = static_cast<uint8_t>(crc >> 8);
        raw[n++] = static_cast<uint8_t>(crc);
    }
    out.push_back(zm::ZPAD);
    out.push_back(zm::ZDLE);
    out.push_back(format);
    AppendEscaped(out, raw, n);
}

void TZmodemEncoder::AppendSubpacket(std::vector<uint8_t>& out, const uint8_t* bytes, size_t n,
                                     uint8_t frameEnd, bool crc32) const {
    // The 16 extra bytes cover the worst tail of 11: ZDLE, frame end, four check bytes escaped to
    // eight, and XON.
    out.reserve(out.size() + 2 * n + 16);
    AppendEscaped(out, bytes, n);
    // This pair is left unescaped to mark the end of the data. It cannot be mistaken for data, as
    // no escaped byte turns into one of the frame-end letters.
    out.push_back(zm::ZDLE);
    out.push_back(frameEnd);
    uint8_t check[4];
    size_t k = 0;
    if (crc32) {
        // The CRC of the data is the starting value for the frame-end byte, which gives one check
        // over both without joining them in a buffer.
        uint32_t crc = ~crc32_.Compute(&frameEnd, 1, crc32_.Compute(bytes, n, 0xFFFFFFFFu));
        for (int i = 0; i < 4; ++i)
            check[k++] = static_cast<uint8_t>(crc >> (8 * i));
    } else {
        uint16_t crc =
            static_cast<uint16_t>(crc16_.Compute(&frameEnd, 1, crc16_.Compute(bytes, n, 0)));
        check[k++] = static_cast<uint8_t>(crc >> 8);
        check[k++] = static_cast<uint8_t>(crc);
    }
    AppendEscaped(out, check, k);
    if (frameEnd == zm::ZCRCW) out.push_back(zm::XON);
}

}  // namespace tarnel
