// ZMODEM frames as bytes on the line: escaping, headers and data subpackets.
//
// Every byte of a binary header and of a data subpacket goes through the escaping table: CR,
// DLE, XON, XOFF and ZDLE itself (0x0D 0x10 0x11 0x13 0x18), and CR, DLE, XON and XOFF with the
// high bit set (0x8D 0x90 0x91 0x93), travel as ZDLE followed by the byte XOR 0x40; everything
// else is sent as it is. A hex
// header is plain text ("**" ZDLE "B", ten lower-case hex digits of type and data, four of the
// CRC-16, CR LF and an XON unless it is a ZFIN or ZACK). A binary header is ZPAD ZDLE and the
// format letter ("A" CRC-16, "C" CRC-32) followed by the escaped type, data and check. A data
// subpacket is the escaped data, ZDLE, the frame-end letter and the escaped check over data and
// frame end; after a ZCRCW an XON follows.
//
// The encoder only appends to a byte vector handed in; it keeps no state between calls beyond the
// shared check tables, so one encoder serves a whole transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cpp_all/crc16.h"
#include "cpp_all/crc32.h"

namespace tarnel {

namespace zm {
inline constexpr uint8_t ZPAD = '*';
inline constexpr uint8_t ZDLE = 0x18;
inline constexpr uint8_t CAN = 0x18;
inline constexpr uint8_t XON = 0x11;
inline constexpr uint8_t XOFF = 0x13;
inline constexpr uint8_t ZBIN = 'A';
inline constexpr uint8_t ZHEX = 'B';
inline constexpr uint8_t ZBIN32 = 'C';
// Frame ends of a data subpacket.
inline constexpr uint8_t ZCRCE = 'h';  // end of frame, header follows
inline constexpr uint8_t ZCRCG = 'i';  // frame goes on, no answer wanted
inline constexpr uint8_t ZCRCQ = 'j';  // frame goes on, ZACK wanted
inline constexpr uint8_t ZCRCW = 'k';  // end of frame, ZACK wanted
inline constexpr uint8_t ZRUB0 = 'l';  // escaped 0x7F
inline constexpr uint8_t ZRUB1 = 'm';  // escaped 0xFF
// Frame types.
inline constexpr int ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6,
                     ZABORT = 7, ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11;
// ZRINIT flags (ZF0, the fourth data byte).
inline constexpr uint8_t CANFDX = 0x01, CANOVIO = 0x02, CANBRK = 0x04, CANFC32 = 0x20;
// ZFILE conversion option (ZF0): resume an interrupted file.
inline constexpr uint8_t ZCRESUM = 3;
}  // namespace zm

class TZmodemEncoder {
  public:
    // Whether `b` travels as ZDLE, b XOR 0x40.
    static bool NeedsEscape(uint8_t b);
    // The four data bytes of a position, lowest first.
    static void PutPosition(uint8_t data[4], uint32_t position);

    // Appends `n` bytes escaped.
    void AppendEscaped(std::vector<uint8_t>& out, const uint8_t* bytes, size_t n) const;
    void AppendHexHeader(std::vector<uint8_t>& out, int type, const uint8_t data[4]) const;
    // `format` is zm::ZBIN or zm::ZBIN32.
    void AppendBinaryHeader(std::vector<uint8_t>& out, uint8_t format, int type,
                            const uint8_t data[4]) const;
    // A data subpacket ending with `frameEnd` (zm::ZCRCE .. zm::ZCRCW), checked with CRC-32 when
    // `crc32` is set, else CRC-16.
    void AppendSubpacket(std::vector<uint8_t>& out, const uint8_t* bytes, size_t n,
                         uint8_t frameEnd, bool crc32) const;

  private:
    TCrc16 crc16_;
    TCrc32 crc32_;
};

}  // namespace tarnel
