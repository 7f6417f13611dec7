/*
 * Runs a whole Kermit transfer in either direction over a serial link. Send and Receive reset the
 * settings with Prepare, agree on parameters through the S packet and its ACK, then move each file
 * as F, D and Z packets and close with B. Outgoing packets are built by SendPacket; ReadPacket
 * leaves the number and data of an incoming one in rxSeq_ and rxData_, which the next read
 * overwrites. status_->blockNumber is the number of the packet to send or expected next: the
 * sender lets it grow and reduces it modulo 64 on use, the receiver stores it reduced. The agreed
 * settings decide whether data goes packet by packet, through a sliding window, or streamed
 * without ACKs.
 */
#include "cpp_all/kermitengine.h"

#include "cpp_all/commerror.h"
#include "cpp_all/commlink.h"
#include "cpp_all/xferfilelist.h"
#include "cpp_all/xferresult.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

namespace tarnel {

namespace {
constexpr int kCheckType1 = 1;  // what we announce
constexpr uint8_t kAttributeCapability = 0x08;
constexpr uint8_t kLongPacketCapability = 0x02;
constexpr uint8_t kMoreCapabilities = 0x01;  // another capability byte follows
constexpr uint8_t kWindowCapability = 0x04;
// WHATAMI (the eighth field after the capabilities): the field is valid, we transfer files as
// they are (binary), we can stream.
constexpr uint8_t kWhatAmIValid = 0x20;
constexpr uint8_t kWhatAmIBinary = 0x02;
constexpr uint8_t kWhatAmIStream = 0x08;
// The window, two length characters and four checkpoint characters come first: with one capability
// byte at index 9, WHATAMI stands at index 17.
constexpr size_t kWhatAmIOffset = 8;  // from the last capability byte
constexpr int kLongHeader = 6;        // LEN SEQ TYPE LENX1 LENX2 HCHECK
// Room left in a data packet: the header, the check, and the longest item the last byte can
// add (repeat prefix and count, QBIN, QCTL, the character).
constexpr int kLongOverhead = kLongHeader + 1 + 5;
constexpr int kStatusCheckType = 0;
// The name shown in the status is cut to one less than this, 29 characters.
constexpr int kNameBufferSize = 30;
constexpr int kSoftwareFlow = 1;  // the port's flow type for XON/XOFF

// Reads exactly n decimal digits starting at `from`. A string that is too short or any other
// character, a sign included, gives false, and `out` may then hold a partial number, so it counts
// only after true.
bool Digits(const std::string& s, size_t from, size_t n, int& out) {
    if (from + n > s.size()) return false;
    out = 0;
    for (size_t i = from; i < from + n; ++i) {
        if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// "yyyymmdd[ hh:mm[:ss]]" or "yymmdd[ ...]" → seconds since 1970; false when malformed.
bool ParseKermitDate(const std::string& v, uint32_t& out, time_t& local) {
    // Without a blank, find answers npos and substr takes the whole string as the date; the time
    // then defaults to midnight further down.
    size_t blank = v.find(' ');
    std::string date = v.substr(0, blank);
    std::string time = blank == std::string::npos ? "" : v.substr(blank + 1);
    int y, m, d;
    if (date.size() == 8) {
        if (!Digits(date, 0, 4, y) || !Digits(date, 4, 2, m) || !Digits(date, 6, 2, d))
            return false;
    } else if (date.size() == 6) {
        if (!Digits(date, 0, 2, y) || !Digits(date, 2, 2, m) || !Digits(date, 4, 2, d))
            return false;
        // Two-digit years turn over at 53: 52 means 2052 and 53 means 1953.
        y += y < 53 ? 2000 : 1900;
    } else {
        return false;
    }
    if (time.empty()) time = "00:00:00";
    if (time.size() == 5) time += ":00";
    int hh, mm, ss;
    if (time.size() != 8 || time[2] != ':' || time[5] != ':' || !Digits(time, 0, 2, hh) ||
        !Digits(time, 3, 2, mm) || !Digits(time, 6, 2, ss))
        return false;
    // Only upper bounds are tested for the time because Digits accepts no sign, so its results
    // cannot be negative.
    if (m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 60) return false;
    out = TXferFileList::JulianSeconds(y, m, d, hh, mm, ss);
    // The sender's date is its local time; the file's own time is set from it as local time.
    struct tm fields = {};
    fields.tm_year = y - 1900;
    fields.tm_mon = m - 1;
    fields.tm_mday = d;
    fields.tm_hour = hh;
    fields.tm_min = mm;
    fields.tm_sec = ss;
    // -1 lets mktime work out whether daylight saving applied on that date. mktime answers -1 for
    // a time it cannot represent, which is also the value fileStamp_ has before a date arrives.
    fields.tm_isdst = -1;
    local = mktime(&fields);
    return true;
}
}  // namespace

TKermitEngine::TKermitEngine(TCommLink& link, TXferStatus* status)
    : TXferEngine(link, status, kBufferSize) {
    status_->protocolType = kProtocol;
    status_->checkType = kStatusCheckType;
}

// Puts every negotiated value back to what holds before the Send-Init exchange, so nothing from an
// earlier transfer leaks into the next. The callers set ourQbin_, repeatState_ and, when
// receiving, capabilities_ after this call; capabilities_ would be cleared if it were set earlier.
int TKermitEngine::Prepare() {
    maxl_ = 94;
    time_ = 10;
    npad_ = 0;
    padc_ = 0;
    eol_ = 13;
    codec_ = TKermitCodec();
    // A line set to 7 data bits (with parity) cannot carry the high bit: what arrives is taken
    // without it, and eighth-bit quoting is asked for.
    sevenBitLine_ = link_.Settings() && link_.Settings()->DataBits() < 8;
    parity_ = 'N';
    detectParity_ = !sevenBitLine_;
    foundParity_ = 0;
    // Must come after the codec has been replaced above, which would put this flag back to false.
    codec_.sevenBit = sevenBit_;
    peerQbin_ = 'N';
    capabilities_ = 0;
    // An explicit packet length wins, raised to at least 10. Otherwise the limit follows the line
    // speed: a tenth of the baud rate is the characters per second, times the seconds one packet
    // may take. Missing settings count as 0 baud and give the classic size.
    if (packetLength_ > 0) {
        rxLimit_ = std::clamp(packetLength_, 10, kLongPacketMax);
    } else {
        long baud = link_.Settings() ? link_.Settings()->Baud() : 0;
        rxLimit_ = static_cast<int>(std::clamp<long>(baud / 10 * static_cast<long>(kPacketSeconds),
                                                     kShortPacket, kLongPacketMax));
    }
    sendLimit_ = kShortPacket;
    longPackets_ = false;
    window_ = 1;
    streaming_ = false;
    sendWindow_.Reset(1);
    receiveWindow_.Reset(1);
    return TXferEngine::Prepare();
}

// Builds the parameter string for our S packet and also for the ACK that answers a peer's S. It
// reads the current state, so the receiver calls it after ProcessSendInit, when the eighth-bit and
// repeat characters already show what was agreed. The fields are positional: a later one can be
// sent only if those before it are there.
std::string TKermitEngine::SendInitData() const {
    std::string s;
    s += static_cast<char>(TKermitCodec::ToChar(94));
    s += static_cast<char>(TKermitCodec::ToChar(10));
    s += static_cast<char>(TKermitCodec::ToChar(0));
    s += static_cast<char>(TKermitCodec::Ctl(0));
    s += static_cast<char>(TKermitCodec::ToChar(13));
    s += '#';
    s += static_cast<char>(ourQbin_);
    s += static_cast<char>('0' + kCheckType1);
    if (repeatState_ == 1) s += static_cast<char>(ourRepeat_);
    bool offerLong = rxLimit_ > kShortPacket;
    bool offerWindow = windowAsked_ > 1;
    int caps = capabilities_ | (offerLong ? kLongPacketCapability : 0) |
               (offerWindow ? kWindowCapability : 0);
    if (caps || streamAsked_) {
        // The repeat field was left out, so a blank fills its place and keeps the capability byte
        // at index 9, where ProcessSendInit looks for it.
        if (repeatState_ != 1) s += ' ';
        s += static_cast<char>(TKermitCodec::ToChar(caps));
    }
    // The window and the two length characters are read by position, so offering any one of the
    // three features sends them all. A length of 1000 goes out as 10 and 50, since 10 * 95 + 50 =
    // 1000.
    if (offerLong || offerWindow || streamAsked_) {
        s += static_cast<char>(TKermitCodec::ToChar(windowAsked_));
        s += static_cast<char>(TKermitCodec::ToChar(rxLimit_ / 95));
        s += static_cast<char>(TKermitCodec::ToChar(rxLimit_ % 95));
    }
    if (streamAsked_) {
        s += "0   ";  // no checkpoints (and their interval, unused)
        // The three flags add up to 42, which travels as 'J'.
        s += static_cast<char>(
            TKermitCodec::ToChar(kWhatAmIValid | kWhatAmIBinary | kWhatAmIStream));
    }
    return s;
}

// Takes in the peer's parameters and settles what both sides will use. A field beyond the end of
// the string keeps the value Prepare gave it. It reads ourQbin_ and repeatState_, so these must be
// set, and any parity taken over, before the call; it may change both, and SendInitData then
// reports the result.
void TKermitEngine::ProcessSendInit(const std::string& d) {
    auto at = [&](size_t i) { return static_cast<uint8_t>(d[i]); };
    if (d.size() > 0) maxl_ = TKermitCodec::UnChar(at(0));
    if (maxl_ < 10 || maxl_ > 94) maxl_ = 80;  // blank, nonsense or a long-packet request
    if (d.size() > 1) time_ = TKermitCodec::UnChar(at(1));
    if (d.size() > 2) npad_ = std::max(0, TKermitCodec::UnChar(at(2)));
    if (d.size() > 3) padc_ = TKermitCodec::Ctl(at(3));
    if (d.size() > 4) eol_ = static_cast<uint8_t>(TKermitCodec::UnChar(at(4)));
    if (d.size() > 5) codec_.peerQctl = at(5);
    if (d.size() > 6) peerQbin_ = at(6);
    // Repeat counts stay off unless agreed below. The codec looks at this field alone, so a short
    // answer turns them off even though repeatState_ may remain 1.
    codec_.repeat = 0;
    if (d.size() >= 9) {
        peerRepeat_ = at(8);
        // 255 means we are receiving and take over the peer's character if it is in 33..62 or
        // 96..126; a blank therefore turns repeat counts off. With 1 we have offered a character,
        // and any other one in the answer turns them off.
        if (repeatState_ == 255) {
            ourRepeat_ = peerRepeat_;
            bool usable = (peerRepeat_ >= 33 && peerRepeat_ <= 62) ||
                          (peerRepeat_ >= 96 && peerRepeat_ <= 126);
            repeatState_ = usable ? 1 : 0;
        } else if (repeatState_ == 1 && peerRepeat_ != ourRepeat_) {
            repeatState_ = 0;
        }
        if (repeatState_ == 1) codec_.repeat = ourRepeat_;
    } else if (repeatState_ == 255) {
        repeatState_ = 0;
    }
    // Capability bytes (each with a bit that says another follows), the window, MAXLX1, MAXLX2.
    int peerCaps = 0;
    size_t i = 9;
    if (d.size() > i) {
        peerCaps = TKermitCodec::UnChar(at(i));
        // Walks over the chained capability bytes and leaves i on the last one, or at the end of
        // the data if the chain is cut off. Only the first byte, kept in peerCaps, is tested for
        // our features. With bytes at 9 and 10, i ends at 10 and the window is read from 11.
        for (int c = peerCaps; (c & kMoreCapabilities) && ++i < d.size();)
            c = TKermitCodec::UnChar(at(i));
    }
    const size_t lastCapability = i;
    ++i;
    // A missing window field counts as 1. The agreed size is the smaller of both wishes: if we ask
    // for 8 and the peer says 4, it is 4; a peer's 0 becomes 1.
    int peerWindow = d.size() > i ? TKermitCodec::UnChar(at(i)) : 1;
    window_ = (peerCaps & kWindowCapability) && windowAsked_ > 1
                  ? std::clamp(peerWindow, 1, windowAsked_)
                  : 1;
    int whatAmI = d.size() > lastCapability + kWhatAmIOffset
                      ? TKermitCodec::UnChar(at(lastCapability + kWhatAmIOffset))
                      : 0;
    streaming_ =
        streamAsked_ && d.size() > 9 && (whatAmI & kWhatAmIValid) && (whatAmI & kWhatAmIStream);
    // Streaming takes precedence over a window: nothing is acknowledged, so there would be nothing
    // to free a slot with.
    if (streaming_) {
        window_ = 1;
        Log("Streaming: data packets are not acknowledged");
    } else if (window_ > 1) {
        Log("Sliding windows: up to %d packets in flight", window_);
    }
    sendWindow_.Reset(window_);
    receiveWindow_.Reset(window_);
    ++i;
    int peerLong = 0;
    if (d.size() > i + 1)
        peerLong = TKermitCodec::UnChar(at(i)) * 95 + TKermitCodec::UnChar(at(i + 1));
    // The peer may claim long packets without naming a length, or name zero; both fall back to the
    // default length.
    if (peerLong <= 0) peerLong = kLongPacketDefault;
    int longLimit = std::min({peerLong, rxLimit_, kLongPacketMax});
    // A peer may offer the capability and name a limit of the classic size.
    longPackets_ =
        rxLimit_ > kShortPacket && (peerCaps & kLongPacketCapability) && longLimit > kShortPacket;
    // Without long packets the classic limit from the first field applies, which was forced into
    // 10..94 above.
    sendLimit_ = longPackets_ ? longLimit : maxl_;
    if (longPackets_) Log("Long packets: up to %d characters", sendLimit_);
    codec_.qbin = 0;
    bool peerAsks = peerQbin_ != 'N' && peerQbin_ != 'Y' && peerQbin_ > ' ';
    // If we merely offered ('Y'), the peer's own prefix character is adopted, and ourQbin_ changes
    // with it so that a receiver's answer repeats that character. If we asked with '&', the peer
    // must answer '&' or 'Y'. In all other cases qbin stays 0 and high bits are sent as they are.
    if (ourQbin_ == 'Y' && peerAsks) {
        ourQbin_ = peerQbin_;
        codec_.qbin = peerQbin_;
    } else if (ourQbin_ == '&' && (peerQbin_ == '&' || peerQbin_ == 'Y')) {
        codec_.qbin = '&';
    }
}

// ---- parity ------------------------------------------------------------------------------

char TKermitEngine::ParityOf(const uint8_t* raw, size_t n) {
    // Each flag survives only while every byte fits it. 'A' (0x41) has two ones: even parity sends
    // it as 0x41, odd and mark as 0xC1. No bytes at all would answer 'E'; ReadPacket calls this
    // only after seeing a byte with the high bit set.
    bool even = true, odd = true, mark = true;
    for (size_t i = 0; i < n; ++i) {
        bool bit = (raw[i] & 0x80) != 0;
        bool ones = (__builtin_popcount(raw[i] & 0x7F) & 1) != 0;
        even = even && bit == ones;
        odd = odd && bit != ones;
        mark = mark && bit;
    }
    // Even and odd cannot both hold; a packet whose characters all have an odd number of ones
    // fits even and mark alike, and even is by far the more common.
    if (even) return 'E';
    if (odd) return 'O';
    if (mark) return 'M';
    return 0;
}

// 'C' (0x43) has three ones, so it leaves as 0xC3 with even or mark parity and as 0x43 with odd or
// space. Any other letter, 'N' included, returns the byte unchanged, high bit and all.
uint8_t TKermitEngine::WithParity(uint8_t c, char parity) {
    bool ones = (__builtin_popcount(c & 0x7F) & 1) != 0;
    switch (parity) {
        case 'E':
            return static_cast<uint8_t>((c & 0x7F) | (ones ? 0x80 : 0));
        case 'O':
            return static_cast<uint8_t>((c & 0x7F) | (ones ? 0 : 0x80));
        case 'M':
            return static_cast<uint8_t>(c | 0x80);
        case 'S':
            return static_cast<uint8_t>(c & 0x7F);
        default:
            return c;
    }
}

// Adopts the parity ReadPacket found in the Send-Init. It has to run before ProcessSendInit, which
// decides on eighth-bit quoting from ourQbin_. Once parity_ is set, SendPacket adds the parity bit
// and ReadPacket strips it.
void TKermitEngine::TakeParity(char parity) {
    static const char* const kNames[] = {"even", "odd", "mark"};
    const char* name = kNames[parity == 'E' ? 0 : parity == 'O' ? 1 : 2];
    Log("Send-Init arrived with %s parity: this transfer uses %s parity", name, name);
    parity_ = parity;
    // Receiving, we answer with a request for eighth-bit quoting, as on a 7-bit line; sending,
    // our S already offered it and the peer's answer decides.
    if (status_->direction == TXferStatus::kReceiving) ourQbin_ = '&';
}

// Fills the codec's table of control bytes that travel without a prefix. It affects encoding
// alone, so just the sending side calls it, once the parameters are agreed.
void TKermitEngine::ChooseBareControls() {
    codec_.bare.fill(false);
    if (!minimalPrefixAsked_) return;
    for (int b = 0; b < 256; ++b) {
        int low = b & 0x7F;
        // The index is the byte as sent. Without eighth-bit quoting that can have the high bit
        // set, so 128..159 and 255 count as control bytes along with their low twins.
        codec_.bare[static_cast<size_t>(b)] = low < 32 || low == 127;
    }
    // Kept prefixed: NUL (some links drop it); SOH, which starts a packet for a receiver that
    // looks for it; LF and CR, which C-Kermit takes as the end of a packet; Ctrl-D and Ctrl-U,
    // which a terminal line in cooked mode acts on; 255, a Telnet command. And the high-bit
    // twins of all of them, which become them on a line that drops the eighth bit.
    for (int b : {0, 1, 4, 10, 13, 21, 0x80, 0x81, 0x84, 0x8a, 0x8d, 0x95, 0xff})
        codec_.bare[static_cast<size_t>(b)] = false;
    int rxFlow = 0, txFlow = 0;
    link_.Port().GetFlow(rxFlow, txFlow);
    const bool software = rxFlow == kSoftwareFlow || txFlow == kSoftwareFlow;
    // With software flow control on the port these two characters steer the transmission, so they
    // must not appear bare in data. Their high-bit twins are held back too.
    if (software)
        for (int b : {0x11, 0x13, 0x91, 0x93})
            codec_.bare[static_cast<size_t>(b)] = false;
    Log("Control characters go unprefixed but NUL, SOH, LF, CR, Ctrl-D, Ctrl-U and 255%s",
        software ? ", XON and XOFF" : "");
}

// ---- packets -----------------------------------------------------------------------------

bool TKermitEngine::SendPacket(char type, const std::string& data, int seq) {
    // A negative number stands for the current block number. Window resends, NAKs for a gap and
    // ACKs name their own.
    if (seq < 0) seq = status_->blockNumber;
    std::string p;
    p += static_cast<char>(SOH);
    int n = static_cast<int>(data.size());
    // LEN counts SEQ, TYPE, the data and the check, so five data characters give 8. When that
    // exceeds the classic size, LEN is sent as 0 and the real length follows the type.
    bool extended = n + 3 > kShortPacket;
    p += static_cast<char>(TKermitCodec::ToChar(extended ? 0 : n + 3));
    p += static_cast<char>(TKermitCodec::ToChar(seq % 64));
    p += type;
    if (extended) {
        // The long length counts the data and the check but not the header. For 1000 characters it
        // is 1001, sent as 10 and 51.
        p += static_cast<char>(TKermitCodec::ToChar((n + 1) / 95));
        p += static_cast<char>(TKermitCodec::ToChar((n + 1) % 95));
        // Covers the five characters from LEN to LENX2, so the receiver can test the length before
        // relying on it.
        int hcheck = TKermitCodec::Check1(reinterpret_cast<const uint8_t*>(p.data()) + 1, 5);
        p += static_cast<char>(TKermitCodec::ToChar(hcheck));
    }
    p += data;
    // Covers everything after SOH, including a long packet's header check. The end-of-line
    // character is added afterwards and is not part of it.
    int check = TKermitCodec::Check1(reinterpret_cast<const uint8_t*>(p.data()) + 1, p.size() - 1);
    p += static_cast<char>(TKermitCodec::ToChar(check));
    p += static_cast<char>(eol_);
    status_->blockLength = static_cast<int>(data.size());
    status_->checkValue = static_cast<uint32_t>(check);
    // Parity goes on last, because both checks are sums over the characters without it; the
    // receiver strips it before it adds them up.
    if (parity_ != 'N')
        for (char& ch : p)
            ch = static_cast<char>(WithParity(static_cast<uint8_t>(ch), parity_));
    // The peer's padding goes before SOH. A failure here merely ends the padding; whether the
    // packet was sent is judged by SendBuffer.
    for (int i = 0; i < npad_; ++i) {
        if (SendChar(WithParity(padc_, parity_)) != 0) break;
    }
    if (SendBuffer(reinterpret_cast<const uint8_t*>(p.data()), static_cast<int>(p.size())) != 0) {
        Log("Error sending buffer");
        // An earlier result code, such as a cancellation, is kept as the reason.
        if (!Failed()) status_->resultCode = XferResult::CantPutBuffer;
        return false;
    }
    return true;
}

// Reads one packet and answers its type, or kTimeout, kDamaged or kCancelled. Only with a type do
// rxSeq_ and rxData_ describe a whole packet: on kDamaged rxSeq_ may already be changed while
// rxData_ still holds the older data. `poll` drops just the wait for SOH; a packet that has begun
// is read with the normal time-outs.
int TKermitEngine::ReadPacket(bool poll) {
    // While the Send-Init exchange runs on an 8-bit line the high bit is looked at apart: a
    // peer that uses parity shows it there.
    const bool detect = detectParity_;
    // All eight bits count only when the line has them, no parity is in use and the Send-Init is
    // over. Otherwise the high bit is cut off, so an SOH arriving as 0x81 is recognised.
    const uint8_t mask = sevenBitLine_ || parity_ != 'N' || detect ? 0x7F : 0xFF;
    std::string raw;
    foundParity_ = 0;
    int c = -1;
    // time_ is a number of waits of kCharMs each. A peer that asked for zero or less still gets
    // one.
    int waits = std::max(time_, 1);
    for (int i = 0;; ++i) {
        c = link_.ReadChar(poll ? 0 : kCharMs);
        if (poll && c == CommError::NoChar) return kTimeout;
        if (CheckAborted()) return kCancelled;
        if (c >= 0 && (c & mask) == SOH) break;
        if (c < 0 && c != CommError::NoChar) return kCancelled;  // the port's Idle asked to stop
        if (c == CommError::NoChar && i + 1 >= waits) return kTimeout;
        if (c >= 0) --i;  // other characters are ignored and do not use up a wait
    }
    if (detect) raw += static_cast<char>(c);
    // The fields after SOH: LEN SEQ TYPE, for a long packet LENX1 LENX2 HCHECK, then the data
    // and the check, read by their length. What has arrived is taken in one piece; only an
    // empty line waits, character by character with the time-out. Any character may be in the
    // data: a peer that leaves control characters unprefixed sends CR and SOH there too.
    std::string& fields = rxFields_;
    fields.clear();
    // Appends exactly n more characters to `fields`, or answers the reason it could not. The
    // pieces may be of any size, so the inner loops handle just the part that has arrived.
    auto take = [&](size_t n) {
        size_t at = fields.size();
        fields.resize(at + n);
        auto* buf = reinterpret_cast<uint8_t*>(fields.data());
        while (at < fields.size()) {
            if (link_.IdleIfDue() < 0) return kCancelled;
            int got = link_.ReadAvailable(buf + at, static_cast<int>(fields.size() - at));
            if (got <= 0) {
                int ch = link_.ReadChar(kCharMs);
                if (ch < 0) return ch == CommError::NoChar ? kTimeout : kCancelled;
                buf[at] = static_cast<uint8_t>(ch);
                got = 1;
            }
            // The bytes are kept here before masking, since the high bits cut off below are the
            // evidence ParityOf needs.
            if (detect)
                raw.append(reinterpret_cast<const char*>(buf + at), static_cast<size_t>(got));
            if (mask != 0xFF)
                for (size_t k = at; k < at + static_cast<size_t>(got); ++k)
                    buf[k] &= mask;
            at += static_cast<size_t>(got);
        }
        return 0;
    };
    auto unchar = [&](size_t k) { return TKermitCodec::UnChar(static_cast<uint8_t>(fields[k])); };
    if (int r = take(3); r != 0) return r;
    int len = unchar(0);
    size_t header = 3;
    // LEN also counts SEQ and TYPE, which are already read: a LEN of 8 leaves six characters, five
    // of data and the check.
    int rest = len - 2;  // data and the check
    if (len == 0) {
        if (int r = take(3); r != 0) return r;
        header = kLongHeader;
        // Tested before the length is used: a garbled length would have us wait for characters
        // that do not come or swallow the packets behind this one.
        int hcheck = TKermitCodec::Check1(reinterpret_cast<const uint8_t*>(fields.data()), 5);
        if (hcheck != unchar(5)) return kDamaged;
        rest = unchar(3) * 95 + unchar(4);
        // The count includes the check, so it is at least 1; zero would make the header's last
        // character pass for the check. The upper bound limits how much a bad length can make us
        // read.
        if (rest < 1 || rest > rxLimit_ + kLongOverhead) return kDamaged;
    } else if (len < 3) {
        // A LEN of 2 would leave no room for the check, and a smaller one would make `rest`
        // negative, which turns into a huge count when converted to size_t.
        return kDamaged;
    }
    if (int r = take(static_cast<size_t>(rest)); r != 0) return r;
    if (detect) {
        const auto* r = reinterpret_cast<const uint8_t*>(raw.data());
        if (std::any_of(r, r + raw.size(), [](uint8_t b) { return b & 0x80; })) {
            // Printable characters only: a high bit here is parity, or the packet is damaged.
            foundParity_ = ParityOf(r, raw.size());
            if (!foundParity_) return kDamaged;
        }
    }
    // The check is taken off the end, so that both the reported length and the sum below leave it
    // out.
    uint8_t check = static_cast<uint8_t>(fields.back());
    fields.pop_back();
    status_->blockLength = static_cast<int>(fields.size() - header);
    status_->checkValue = static_cast<uint32_t>(TKermitCodec::UnChar(check));
    rxSeq_ = unchar(1);
    status_->blockNumberReceived = rxSeq_;
    int want = TKermitCodec::Check1(reinterpret_cast<const uint8_t*>(fields.data()), fields.size());
    if (want != TKermitCodec::UnChar(check)) return kDamaged;
    char type = fields[2];
    rxData_.assign(fields, header, std::string::npos);
    return static_cast<uint8_t>(type);
}

// Allows kErrorLimit errors; the next one sets TooManyErrors and answers false, on which the
// callers give up. The count itself does not pass the limit.
bool TKermitEngine::CountError() {
    if (status_->errorCount >= kErrorLimit) {
        status_->resultCode = XferResult::TooManyErrors;
        return false;
    }
    status_->errorCount++;
    return true;
}

// Sends one packet and repeats it until its own ACK arrives. blockNumber moves on only then, so
// every repeat carries the same number. On success rxData_ holds the data of the ACK, which is
// where Send finds the peer's parameters. False means the transfer is over.
bool TKermitEngine::SendAndWait(char type, const std::string& data) {
    for (;;) {
        if (!SendPacket(type, data)) return false;
        int r = ReadPacket();
        // With a window a data packet sent twice may be acknowledged twice: the late ACK is no
        // answer to this packet.
        while (r == 'Y' && window_ > 1 && InLastWindow(rxSeq_))
            r = ReadPacket();
        if (r == 'Y') {
            if (rxSeq_ == status_->blockNumber % 64) {
                status_->blockNumber++;
                return true;
            }
            Log("Received a bad ACK packet number");
        } else if (r == 'N') {
            Log("Received a Nak packet");
        } else if (r == kTimeout) {
            Log("Timed out waiting for packet");
        } else if (r == 'E') {
            Log("Aborted from remote end");
            status_->resultCode = XferResult::RemoteCancelled;
            return false;
        } else if (r == kCancelled) {
            return false;
        } else {
            Log("Funny packet");
        }
        if (!CountError()) return false;
    }
}

// Tells whether seq is one of the last window_ numbers before the current one, across the wrap at
// 64. With block number 2 and seq 62, (2 - 62 + 128) % 64 is 4, so a window of four or more
// includes it. The 128 keeps the sum positive for small block numbers.
bool TKermitEngine::InLastWindow(int seq) const {
    int behind = (status_->blockNumber - seq + 128) % 64;
    return behind >= 1 && behind <= window_;
}

bool TKermitEngine::SendData(const std::string& data) {
    if (streaming_) return StreamData(data);
    if (window_ > 1) return SendWindowed(data);
    return SendAndWait('D', data);
}

// Sends a packet without waiting for its ACK, as long as a slot is free. The data is stored in
// sendWindow_, because TakeWindowAnswer may have to send it again after the caller's string is
// gone.
bool TKermitEngine::SendWindowed(const std::string& data) {
    // Answers that have come meanwhile first, so that a NAKed packet goes again soon; then wait
    // while the window is full.
    while (link_.InQueue() > 0 && !sendWindow_.Empty())
        if (!TakeWindowAnswer(true)) return false;
    while (sendWindow_.Full())
        if (!TakeWindowAnswer(false)) return false;
    const int seq = status_->blockNumber % 64;
    if (!SendPacket('D', data, seq)) return false;
    sendWindow_.Add(seq, data);
    status_->blockNumber++;
    return true;
}

// Handles one answer while data packets are in flight. A NAK repeats the packet it names and a
// time-out repeats the oldest one, both with their old numbers and without touching blockNumber.
// False means the transfer must end; true says only that it can go on, not that a slot became
// free, so the callers loop.
bool TKermitEngine::TakeWindowAnswer(bool polling) {
    const TKermitSendWindow::TPacket* again = nullptr;
    switch (ReadPacket(polling)) {
        case 'Y':
            // An ACK of a packet no longer in flight is a late second one: nothing to do.
            sendWindow_.Ack(rxSeq_);
            return true;
        case 'N':
            Log("Received a Nak packet");
            again = sendWindow_.Find(rxSeq_);
            if (!again) {
                // The receiver asks for the packet after those in flight: it has them all.
                if (rxSeq_ == status_->blockNumber % 64) sendWindow_.AckAll();
                return true;
            }
            break;
        case kTimeout:
            // When polling, kTimeout usually means that nothing has arrived, which is neither an
            // error nor a reason to repeat a packet.
            if (polling) return true;
            Log("Timed out waiting for packet");
            again = sendWindow_.Oldest();
            break;
        case 'E':
            Log("Aborted from remote end");
            status_->resultCode = XferResult::RemoteCancelled;
            return false;
        case kCancelled:
            return false;
        default:
            Log("Funny packet");
            // It cannot be told which packet a damaged answer was about, so it is counted and
            // nothing is repeated; a time-out will repeat the oldest packet if need be.
            return CountError();
    }
    if (!CountError()) return false;
    return !again || SendPacket('D', again->data, again->seq);
}

// Waits until every data packet is acknowledged. Send does this before the Z packet, because
// SendAndWait repeats only its own packet and could not replace a lost data packet.
bool TKermitEngine::DrainWindow() {
    while (!sendWindow_.Empty())
        if (!TakeWindowAnswer(false)) return false;
    return true;
}

bool TKermitEngine::StreamData(const std::string& data) {
    if (!SendPacket('D', data)) return false;
    status_->blockNumber++;
    // Nothing is acknowledged while streaming: whatever arrives now is the receiver giving up.
    while (link_.InQueue() > 0) {
        int r = ReadPacket(true);
        if (r == 'E') {
            Log("Aborted from remote end");
            status_->resultCode = XferResult::RemoteCancelled;
            return false;
        }
        if (r == 'N') {
            Log("Received a Nak packet while streaming");
            status_->resultCode = XferResult::PacketNaked;
            return false;
        }
        if (r == kCancelled) return false;
        // The waiting characters held no complete packet. Damaged packets and other types are
        // passed over by the loop.
        if (r == kTimeout) break;
    }
    return true;
}

// Common end of Send and Receive. An E packet tells the peer only when a result code says the
// transfer failed; Finish runs either way.
void TKermitEngine::Ending() {
    if (status_->resultCode != 0) SendPacket('E', "");
    Finish();
}

// ---- sending side ------------------------------------------------------------------------

std::string TKermitEngine::FillData() {
    // Encodes file bytes until the packet is full or the file ends, setting eof_ in the latter
    // case. The last packet of a file can therefore come back with data and eof_ set together,
    // while a file that ends exactly at a packet boundary gives an empty string on the next call.
    std::string out;
    // The loop may start a byte just below the limit, so room is left for its prefixes. With maxl_
    // 94 the limit is 88: a three-character item begun at 87 gives 90 characters and a LEN of 93.
    const size_t limit = static_cast<size_t>(longPackets_ ? sendLimit_ - kLongOverhead : maxl_ - 6);
    // These start afresh with each packet, so a run is not traced back into a packet that has
    // already been handed over.
    int last = -1, copies = 0;
    size_t copyLen = 0;
    while (out.size() < limit) {
        int b;
        // This byte was read to find the end of a run and was counted in byteCount then, so it is
        // not counted again. It may carry over into the next packet.
        if (pending_ >= 0) {
            b = pending_;
            pending_ = -1;
        } else if (!ReadFileByte(b)) {
            eof_ = true;
            break;
        } else {
            status_->byteCount++;
        }
        // Two equal bytes are already written plainly when the third shows up, and the rest of the
        // run is then read ahead. "aaaaab" first gives "aa"; the third 'a' leads to a run of 5,
        // the two copies are taken back, "~%a" is written and 'b' waits in pending_.
        if (codec_.repeat && b == last && copies == 2) {
            int run = 3;
            while (run < TKermitCodec::kMaxRun) {
                int c;
                if (!ReadFileByte(c)) {
                    eof_ = true;
                    break;
                }
                status_->byteCount++;
                if (c != b) {
                    pending_ = c;
                    break;
                }
                ++run;
            }
            // Each copy may be several characters long: a quoted control byte takes two, so four
            // characters are removed.
            out.resize(out.size() - 2 * copyLen);
            codec_.AppendRun(out, static_cast<uint8_t>(b), run);
            // A run longer than 94 starts over: 100 equal bytes become one item of 94 and another
            // of 6.
            last = -1;
            copies = 0;
            if (eof_) break;
            continue;
        }
        size_t before = out.size();
        codec_.AppendByte(out, static_cast<uint8_t>(b));
        copyLen = out.size() - before;
        if (b == last) {
            ++copies;
        } else {
            last = b;
            copies = 1;
        }
    }
    return out;
}

// Sends every file that matches fileSpec and answers the result code. Each file is finished, with
// its Z packet acknowledged, before the next is opened; the first failure ends the whole batch.
int TKermitEngine::Send(const std::string& fileSpec) {
    if (!Prepare()) return status_->resultCode;
    status_->Reset(1);
    status_->fileName = "<none>";
    // A seven-bit line cannot carry the high bit: ask for eighth-bit quoting. On an 8-bit line
    // we only offer it ("Y"): a peer without parity declines, one that uses parity asks.
    ourQbin_ = sevenBitLine_ ? '&' : 'Y';
    repeatState_ = 1;
    ourRepeat_ = '~';
    fileList_ = std::make_unique<TXferFileList>(fileSpec, recursion_);
    link_.FlushInput(0);
    Log("Sending S-init packet");
    bool initOk = SendAndWait('S', SendInitData());
    if (initOk) {
        // The order matters: parity first, since it affects how answers are read and sent, then
        // detection off, so that later packets keep all eight bits, then the parameters.
        if (foundParity_) TakeParity(foundParity_);
        detectParity_ = false;
        ProcessSendInit(rxData_);
        // With parity in use the eighth bit belongs to the line. Without a prefix for it, bytes
        // from 128 up would arrive changed, so the transfer is refused before any file is sent.
        if (parity_ != 'N' && !codec_.qbin) {
            Log("The peer uses parity and will not quote the eighth bit");
            status_->resultCode = XferResult::Parity;
            initOk = false;
        }
        ChooseBareControls();
    }
    if (initOk) {
        int sent = 0;
        while (!CheckAborted() && fileList_->Next()) {
            Log("Sending file %s", fileList_->Current()->path.c_str());
            if (!OpenTransferFile(true)) break;
            std::string name = status_->fileName;
            if (stripPath_) {
                size_t p = name.find_last_of("/\\:");
                if (p != std::string::npos) name = name.substr(p + 1);
            }
            std::string encodedName;
            // The name is encoded byte by byte without repeat counts, but with the same prefixes
            // as data: "a#b" goes out as "a##b".
            for (unsigned char ch : name)
                codec_.AppendByte(encodedName, ch);
            if (!SendAndWait('F', encodedName)) break;
            // Both belong to one file; a leftover byte or end mark would add to or cut short the
            // next one.
            pending_ = -1;
            eof_ = false;
            bool ok = true;
            while (!eof_) {
                std::string data = FillData();
                // An empty file goes straight to the Z packet without any D packet.
                if (data.empty()) break;
                if (!SendData(data)) {
                    ok = false;
                    break;
                }
                Log("Sending packet %d", (status_->blockNumber - 1) % 64);
            }
            // The file counts as sent only when nothing is left in flight, and the Z packet must
            // not overtake a data packet that still has to be repeated.
            if (ok && !DrainWindow()) ok = false;
            // Runs after a failure as well, so the file does not stay open when the loop is left.
            if (file_) {
                CloseFile(file_);
                file_ = nullptr;
            }
            if (!ok) break;
            Log("Sending end of file packet");
            if (!SendAndWait('Z', "")) break;
            ++sent;
        }
        // The B packet goes out only after at least one file. Ending the loop without an error and
        // without a file means the specification matched nothing.
        if (!Failed()) {
            if (sent == 0)
                status_->resultCode = XferResult::NoFilename;
            else if (SendAndWait('B', ""))
                PeerClosed();
        }
    }
    fileList_.reset();
    Ending();
    return status_->resultCode;
}

// ---- receiving side ----------------------------------------------------------------------

void TKermitEngine::Ack(const std::string& data) {
    // Acknowledges the packet last read, by rxSeq_ and not by blockNumber, so it must be called
    // before another ReadPacket.
    SendPacket('Y', data, rxSeq_);
}

// Answers a repeated packet when the peer seems to have missed our ACK. Adding 63 steps back one
// number modulo 64: with 0 expected, only 63 is accepted. Any other number means the two sides
// have lost step, which is a protocol error. A repeated S gets the full parameters again, since
// the peer still needs them.
bool TKermitEngine::DuplicateAnswer(char type) {
    if (!WaitQuiet()) return false;
    if (rxSeq_ != (status_->blockNumber + 63) % 64) {
        status_->resultCode = XferResult::Protocol;
        return false;
    }
    Ack(type == 'S' ? SendInitData() : std::string());
    return true;
}

// Waits for the peer's S packet and answers it. Our ACK is built after ProcessSendInit because it
// must state the agreed values. Counting then continues from the number the S carried, whatever it
// was.
bool TKermitEngine::ReceiveInit() {
    for (;;) {
        int r = ReadPacket();
        if (r == 'S') {
            Log("Received initial S packet");
            if (foundParity_) TakeParity(foundParity_);
            detectParity_ = false;
            ProcessSendInit(rxData_);
            Ack(SendInitData());
            status_->blockNumber = (rxSeq_ + 1) % 64;
            return true;
        }
        // Before the Send-Init even an E packet is just unexpected.
        if (OtherAnswer(r == 'E' ? 0 : r, "Timeout waiting for init packet") == Step::Stop)
            return false;
    }
}

// Gives the receiving steps their packets in sequence. Without a window it is plain ReadPacket.
// With one, packets that come early are held and handed out when their turn comes, so the callers
// need not know about gaps.
int TKermitEngine::ReadInOrder() {
    fromWindow_ = false;
    for (;;) {
        const int expected = status_->blockNumber % 64;
        // Held packets go first: once a gap is closed, those behind it are delivered without
        // reading the line.
        if (window_ > 1 && receiveWindow_.Holds(expected)) {
            rxSeq_ = expected;
            char type = receiveWindow_.Take(expected, rxData_);
            // A held data packet was acknowledged on arrival, and this flag stops ReceiveData from
            // doing it again. Held packets of other types still await their ACK.
            fromWindow_ = type == 'D';
            return static_cast<uint8_t>(type);
        }
        int r = ReadPacket();
        if (window_ <= 1) return r;
        // The NAKs sent so far had no effect, so the missing packets may be asked for again.
        if (r == kTimeout) receiveWindow_.ForgetAsked();
        if (r < 0) return r;
        switch (receiveWindow_.Classify(rxSeq_, expected)) {
            case TKermitReceiveWindow::Place::Expected:
                receiveWindow_.Clear(rxSeq_);
                return r;
            case TKermitReceiveWindow::Place::Ahead:
                // A second copy does not replace the held one, but a data packet is still
                // acknowledged again below, as the first ACK may have been lost.
                if (!receiveWindow_.Holds(rxSeq_))
                    receiveWindow_.Hold(rxSeq_, static_cast<char>(r), rxData_);
                // A data packet is acknowledged as it comes; the others when their turn comes.
                if (r == 'D') Ack();
                for (int seq : receiveWindow_.NewlyMissing(expected, rxSeq_))
                    if (!SendPacket('N', "", seq)) return kCancelled;
                break;
            case TKermitReceiveWindow::Place::Behind:
                if (!AckAgain(static_cast<char>(r))) return kCancelled;
                break;
            case TKermitReceiveWindow::Place::Outside:
                Log("Packet %d is outside the window", rxSeq_);
                // Such a packet is dropped without an answer, but counts as an error so that a
                // peer out of step cannot keep this loop running.
                if (!CountError()) return kCancelled;
                break;
        }
    }
}

bool TKermitEngine::AckAgain(char type) {
    switch (type) {
        case 'D':
            Log("Received duplicate data block");
            break;
        case 'S':
            Log("Received duplicate S-Init packet");
            break;
        case 'F':
            Log("Received duplicate File Header packet");
            break;
        case 'Z':
            Log("Received duplicate Z-End-of-file packet");
            break;
        default:
            Log("Received duplicate '%c' packet", type);
            break;
    }
    // Repeated data packets are ordinary with a window and cost nothing; a repeat of any other
    // type uses up one of the allowed errors.
    if (type != 'D' && !CountError()) return false;
    Ack(type == 'S' ? SendInitData() : std::string());
    return true;
}

// Waits for the next file or the end of the batch. Next means a file is open and its header
// acknowledged, Done that the peer sent B, Stop that the transfer is over. The header is
// acknowledged only after the file could be opened.
TKermitEngine::Step TKermitEngine::ReceiveFileHeader() {
    for (;;) {
        int r = ReadInOrder();
        switch (r) {
            case 'F': {
                std::string name;
                codec_.Decode(reinterpret_cast<const uint8_t*>(rxData_.data()), rxData_.size(),
                              [&](uint8_t c, int n) {
                                  name.append(static_cast<size_t>(n), static_cast<char>(c));
                                  // Decoding stops once the name has 4096 bytes; the rest of the
                                  // packet is ignored.
                                  return name.size() < 4096;
                              });
                std::string shown = name;
                size_t p = shown.find_last_of("/\\:");
                if (p != std::string::npos) shown = shown.substr(p + 1);
                Log("Stripped name: %s", shown.c_str());
                // -1 says that no date is known. A date in this file's A packet replaces it, and
                // the previous file's date must not carry over.
                status_->fileTime = -1;
                fileStamp_ = -1;
                status_->fileName = name;
                if (!OpenTransferFile(false, true)) return Step::Stop;
                // Shortened only now, since OpenTransferFile takes the full name from this same
                // field.
                status_->fileName = shown.substr(0, kNameBufferSize - 1);
                Ack();
                status_->blockNumber = (rxSeq_ + 1) % 64;
                return Step::Next;
            }
            case 'B':
                Log("Received break command");
                Ack();
                PeerClosed();
                return Step::Done;
            case 'S':
                Log("Received duplicate S-Init packet");
                if (!CountError() || !DuplicateAnswer('S')) return Step::Stop;
                break;
            case 'Z':
                Log("Received duplicate Z-End-of-file packet");
                if (!CountError() || !DuplicateAnswer('Z')) return Step::Stop;
                break;
            default:
                if (OtherAnswer(r, "Timeout waiting for B or F packet") == Step::Stop)
                    return Step::Stop;
        }
    }
}

// Decodes one packet and writes it to the file. A packet that decodes to nothing is a success;
// byteCount grows by the decoded bytes, and only after the write succeeded.
bool TKermitEngine::WriteDecoded(const std::string& data) {
    // One packet's bytes go to the file in one write.
    decoded_.clear();
    codec_.Decode(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                  [&](uint8_t c, int n) {
                      decoded_.append(static_cast<size_t>(n), static_cast<char>(c));
                      return true;
                  });
    if (decoded_.empty()) return true;
    if (!WriteConverted(reinterpret_cast<const uint8_t*>(decoded_.data()), decoded_.size()))
        return false;
    status_->byteCount += static_cast<uint32_t>(decoded_.size());
    return true;
}

// Takes the packets of one open file until its Z packet. Next means the file is complete and
// another header may follow; Stop ends the transfer.
TKermitEngine::Step TKermitEngine::ReceiveData() {
    for (;;) {
        int r = ReadInOrder();
        switch (r) {
            case 'D':
                // While streaming the sender keeps no copies, so a gap in the numbers cannot be
                // repaired and ends the transfer.
                if (streaming_ && rxSeq_ != status_->blockNumber % 64) {
                    Log("Data packet %d came instead of %d while streaming", rxSeq_,
                        status_->blockNumber % 64);
                    status_->resultCode = XferResult::PacketIntegrity;
                    return Step::Stop;
                }
                if (rxSeq_ != status_->blockNumber % 64) {
                    Log("Received duplicate data block");
                    if (!DuplicateAnswer('D')) return Step::Stop;
                    break;
                }
                Log("Received block %d", rxSeq_);
                if (!WriteDecoded(rxData_)) {
                    status_->resultCode = XferResult::FileWrite;
                    return Step::Stop;
                }
                // The write comes before the ACK, so a packet whose bytes could not be stored is
                // not acknowledged.
                if (!streaming_ && !fromWindow_) Ack();
                status_->blockNumber = (rxSeq_ + 1) % 64;
                status_->retryCount = 0;
                break;
            case 'A':
                Log("Received an 'A' packet");
                ProcessAttributes(rxData_);
                Ack();
                status_->blockNumber = (rxSeq_ + 1) % 64;
                break;
            case 'Z':
                Log("Closing file");
                if (file_) {
                    CloseFile(file_);
                    file_ = nullptr;
                    // "D" in the Z packet: the sender gave the file up, it is not whole.
                    if (rxData_.empty() || rxData_[0] != 'D') FileArrived(fileStamp_);
                }
                Ack();
                status_->blockNumber = (rxSeq_ + 1) % 64;
                return Step::Next;
            case 'F':
                Log("Received duplicate File Header packet");
                // Accepted only while the header is the packet just before the expected one, that
                // is until the first packet after it has been taken.
                if (!CountError() || !DuplicateAnswer('F')) return Step::Stop;
                break;
            default:
                if (OtherAnswer(r, "Timeout waiting for Data packet") == Step::Stop)
                    return Step::Stop;
        }
    }
}

// Deals with whatever the receiving steps do not handle themselves. Next means keep reading, Stop
// that the transfer is over. The NAK carries blockNumber, the packet we wait for, since the number
// in a damaged packet cannot be relied on.
TKermitEngine::Step TKermitEngine::OtherAnswer(int r, const char* timeoutText) {
    switch (r) {
        case 'E':
            Log("Aborted from remote end");
            status_->resultCode = XferResult::RemoteCancelled;
            return Step::Stop;
        case kDamaged:
            Log("Funny packet");
            if (streaming_) {
                // Nothing is sent twice while streaming.
                status_->resultCode = XferResult::PacketIntegrity;
                return Step::Stop;
            }
            if (!CountError()) return Step::Stop;
            SendPacket('N', "");
            return Step::Next;
        case kTimeout:
            Log("%s", timeoutText);
            if (streaming_) {
                status_->resultCode = XferResult::Timeout;
                return Step::Stop;
            }
            if (!CountError()) return Step::Stop;
            SendPacket('N', "");
            return Step::Next;
        case kCancelled:
            return Step::Stop;
        default:
            Log("Protocol error");
            status_->resultCode = XferResult::Protocol;
            return Step::Stop;
    }
}

// Reads a series of items, each a tag, a length character and the value. "#.20240131 12:30" is a
// date: '.' is 46 - 32 = 14, the length of the value. Tags other than '#' and '1' are skipped.
void TKermitEngine::ProcessAttributes(const std::string& d) {
    size_t i = 0;
    while (i + 2 <= d.size()) {
        char tag = d[i];
        int len = TKermitCodec::UnChar(static_cast<uint8_t>(d[i + 1]));
        i += 2;
        // A value running past the end stops the reading; the items before it keep their effect.
        if (len < 0 || i + len > d.size()) break;
        std::string value = d.substr(i, len);
        i += len;
        if (tag == '#') {
            uint32_t t;
            time_t local;
            if (ParseKermitDate(value, t, local)) {
                status_->fileTime = static_cast<int32_t>(t);
                fileStamp_ = local;
            }
        } else if (tag == '1') {
            char* e;
            unsigned long v = strtoul(value.c_str(), &e, 10);
            // A value without a leading number leaves the size as it was.
            if (e != value.c_str()) status_->fileSize = static_cast<uint32_t>(v);
        }
    }
}

// Receives files until the peer closes the batch and answers the result code. The argument is not
// used: the names come from the F packets.
int TKermitEngine::Receive(const char*) {
    status_->Reset(0);
    if (!Prepare()) return status_->resultCode;
    // A seven-bit line needs eighth-bit quoting even from a peer that is only willing ("Y").
    ourQbin_ = sevenBitLine_ ? '&' : 'Y';
    // 255 leaves repeat counts undecided until the peer's S names a character.
    repeatState_ = 255;
    // Announcing the attribute capability is what makes a peer send A packets at all.
    capabilities_ = kAttributeCapability;
    link_.FlushInput(0);
    if (ReceiveInit()) {
        for (;;) {
            Step s = ReceiveFileHeader();
            // Anything but Next leaves the loop. Ending tells a finished batch from a failed one
            // by the result code.
            if (s != Step::Next) break;
            if (ReceiveData() != Step::Next) break;
        }
    }
    Ending();
    return status_->resultCode;
}

}  // namespace tarnel
