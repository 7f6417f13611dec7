// Kermit packets as a peer sends them, for transcript tests, and our own packets read back.
#pragma once

#include <string>

#include "cpp_all/kermitcodec.h"

namespace tarnel::test {

// A packet as a peer sends it (EOL CR).
inline std::string Packet(char type, int seq, const std::string& data) {
    std::string p;
    p += static_cast<char>(TKermitCodec::ToChar(static_cast<int>(data.size()) + 3));
    p += static_cast<char>(TKermitCodec::ToChar(seq % 64));
    p += type;
    p += data;
    int check = TKermitCodec::Check1(reinterpret_cast<const uint8_t*>(p.data()), p.size());
    return "\x01" + p + static_cast<char>(TKermitCodec::ToChar(check)) + "\r";
}

// The extended form: LEN blank, LENX1 LENX2 (data and check) and the header check.
inline std::string LongPacket(char type, int seq, const std::string& data) {
    std::string p = " ";
    p += static_cast<char>(TKermitCodec::ToChar(seq % 64));
    p += type;
    int n = static_cast<int>(data.size()) + 1;
    p += static_cast<char>(TKermitCodec::ToChar(n / 95));
    p += static_cast<char>(TKermitCodec::ToChar(n % 95));
    p += static_cast<char>(
        TKermitCodec::ToChar(TKermitCodec::Check1(reinterpret_cast<const uint8_t*>(p.data()), 5)));
    p += data;
    int check = TKermitCodec::Check1(reinterpret_cast<const uint8_t*>(p.data()), p.size());
    return "\x01" + p + static_cast<char>(TKermitCodec::ToChar(check)) + "\r";
}

// The packets in `written` (classic form) as "TYPE SEQ" items, e.g. "S0 F1 D2 D3".
inline std::string PacketTrail(const std::string& written) {
    std::string out;
    for (size_t at = written.find('\x01'); at != std::string::npos && at + 3 < written.size();
         at = written.find('\x01', at + 1)) {
        if (!out.empty()) out += ' ';
        out += written[at + 3];
        out += std::to_string(TKermitCodec::UnChar(static_cast<uint8_t>(written[at + 2])));
    }
    return out;
}

}  // namespace tarnel::test
