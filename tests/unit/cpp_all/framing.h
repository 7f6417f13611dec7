// Byte builders for XMODEM/YMODEM transcripts and a status object that keeps the log.
#pragma once

#include <string>
#include <vector>

#include "cpp_all/crc16.h"
#include "cpp_all/xferstatus.h"

namespace tarnel::test {

inline const std::string kAck(1, '\x06'), kNak(1, '\x15'), kEot(1, '\x04'), kCan(1, '\x18');

// One block as it goes on the line: SOH/STX, number, complement, data padded with `pad` to 128
// or 1024 bytes, then CRC-16 (high, low) or the 8-bit checksum.
inline std::string Block(int number, std::string data, bool crc = true, size_t size = 0,
                         char pad = '\0') {
    if (size == 0) size = data.size() > 128 ? 1024 : 128;
    data.resize(size, pad);
    std::string b;
    b += size == 128 ? '\x01' : '\x02';
    b += static_cast<char>(number & 0xFF);
    b += static_cast<char>(255 - (number & 0xFF));
    b += data;
    if (crc) {
        uint32_t c = TCrc16().Compute(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        b += static_cast<char>(c >> 8);
        b += static_cast<char>(c & 0xFF);
    } else {
        unsigned sum = 0;
        for (unsigned char ch : data)
            sum += ch;
        b += static_cast<char>(sum & 0xFF);
    }
    return b;
}

inline std::string YmodemHeader(const std::string& text) {
    return Block(0, text, true, 128);
}

inline std::string CancelSequence() {
    return std::string(10, '\x18') + std::string(10, '\x08');
}

class TLoggingStatus : public TXferStatus {
  public:
    void Log(const char* text) override { log.emplace_back(text); }
    bool Logged(const std::string& line) const {
        for (const auto& l : log)
            if (l == line) return true;
        return false;
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& l : log)
            n += l == line;
        return n;
    }
    std::vector<std::string> log;
};

}  // namespace tarnel::test
