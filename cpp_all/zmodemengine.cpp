/*
 * Runs both ends of a ZMODEM transfer over the link, sharing one byte reader, one frame reader and
 * one output buffer. Input climbs from RawRead's read-ahead through ReadByte, which undoes the
 * escaping, to ReadFrameHeader and ReadSubpacket; output is encoded into out_ and leaves through
 * SendBuffer. Send opens the link, offers and streams the files of the list, then closes the link;
 * Receive alternates between GetFileName and ReadFileData until the sender finishes. Both sides
 * keep the current file offset in the status object's byteCount, which ZRPOS, ZACK, ZDATA and ZEOF
 * headers are built from or checked against. The latest header leaves its data in hdr_ and its
 * check type in rxCrc32_, so a subpacket must be read right after the header that announced it.
 */
#include "cpp_all/zmodemengine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpp_all/commlink.h"
#include "cpp_all/receivearea.h"
#include "cpp_all/xferresult.h"
#include "platform/clock.h"

namespace tarnel {

namespace {
// Lies above every data byte, so one int can carry either kind: ZDLE 'h' gives 0x168, while plain
// data stays within 0 to 0xFF.
constexpr int kFrameEndFlag = 0x100;  // ReadByte's answer for ZDLE + frame-end letter
constexpr uint8_t kRinitFlags = zm::CANFDX | zm::CANOVIO | zm::CANBRK | zm::CANFC32;  // 0x27
// What the CRC-32 register holds after running over data followed by its own check value, when the
// final complement is left out. Comparing with it saves assembling the received check bytes into a
// number.
constexpr uint32_t kCrc32Residue = 0xDEBB20E3u;
constexpr uint32_t kFinFirstMs = 2000, kFinSecondMs = 500;
constexpr uint32_t kRqinitSettleMs = 200;
constexpr int kRqinitDropChecks = 20;
// These must equal TXferStatus::kCheckCrc16 and kCheckCrc32, since they are stored in its
// checkType.
constexpr int kCheckCrc16 = 3, kCheckCrc32 = 4;
constexpr size_t kReadAhead = 4096;
constexpr size_t kOutBatchLimit = 16384;
constexpr size_t kFileBuffer = 32768;

// A file moves through the engine a subpacket at a time: a larger stream buffer saves most of
// the system calls. Must come before any other use of the stream.
void UseLargeBuffer(FILE* f) {
    // OpenReceivedFile calls this before it looks at the result of opening, so a null stream has
    // to be accepted.
    if (f) std::setvbuf(f, nullptr, _IOFBF, kFileBuffer);
}

// Bytes that ReadByte must see: ZDLE, and the bare XON and XOFF it skips. Everything else in a
// subpacket is data as it stands, which lets the reader copy runs straight from the read-ahead.
constexpr std::array<bool, 256> MakeSpecialTable() {
    std::array<bool, 256> t{};
    for (int b : {0x18, 0x11, 0x13, 0x91, 0x93})
        t[b] = true;
    return t;
}
// Has to agree with the tests in ReadByte: a byte that ReadByte treats specially but that is not
// marked here would be copied into the file as data.
constexpr std::array<bool, 256> kSpecial = MakeSpecialTable();

bool IsHexDigit(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
int HexValue(int c) {
    return c <= '9' ? c - '0' : c - 'a' + 10;
}
}  // namespace

// kBufferSize is also the size of buffer_, and ReadSubpacket relies on that as its limit when it
// fills the buffer.
TZmodemEngine::TZmodemEngine(TCommLink& link, TXferStatus* status)
    : TXferEngine(link, status, kBufferSize), in_(kReadAhead + 1) {
    status_->protocolType = kProtocol;
    status_->checkType = kCheckCrc16;
}

// The lowest byte comes first: 00 10 00 00 is 4096. The top byte is widened before the shift
// because a value of 0x80 or more would not fit a signed int.
uint32_t TZmodemEngine::HeaderPosition() const {
    return hdr_[0] | (hdr_[1] << 8) | (hdr_[2] << 16) | (static_cast<uint32_t>(hdr_[3]) << 24);
}

// ---- line input --------------------------------------------------------------------------

int TZmodemEngine::RawRead(uint32_t timeoutMs) {
    // Serves from the read-ahead while it lasts, so the port and its Idle are bothered once per
    // batch instead of once per byte. Answers the byte with all eight bits, or a negative code.
    if (inPos_ < inLen_) return in_[inPos_++];
    if (int r = link_.IdleIfDue(); r < 0) {
        Fail(r);
        return r;
    }
    int n = link_.ReadAvailable(in_.data(), static_cast<int>(kReadAhead));
    if (n > 0) {
        inPos_ = 1;
        inLen_ = static_cast<size_t>(n);
        return in_[0];
    }
    // The port was just found empty: wait before asking it again.
    int c = link_.ReadCharAfterWait(timeoutMs);
    // Silence is an ordinary answer that the callers judge for themselves; any other negative code
    // ends the transfer, so it is recorded here.
    if (c < 0 && c != CommError::NoChar) Fail(c);
    if (c >= 0) {
        // Kept in the read-ahead buffer too, so that UnreadLast can give it back.
        in_[0] = static_cast<uint8_t>(c);
        inPos_ = inLen_ = 1;
    }
    return c;
}

// Valid only directly after a RawRead that answered a byte: every successful path there leaves
// that byte at in_[inPos_ - 1]. After a time-out it would bring back an older byte.
void TZmodemEngine::UnreadLast() {
    if (inPos_ > 0) --inPos_;
}

// Looks without waiting. What it finds goes into the read-ahead with inPos_ at 0, so the next
// RawRead returns the first of those bytes and nothing is lost by asking.
bool TZmodemEngine::InputWaiting() {
    if (inPos_ < inLen_) return true;
    int n = link_.ReadAvailable(in_.data(), static_cast<int>(kReadAhead));
    inPos_ = 0;
    inLen_ = n > 0 ? static_cast<size_t>(n) : 0;
    return inLen_ > 0;
}

// Both stores must be emptied; bytes left in the read-ahead would otherwise be taken for input
// that came after the flush.
void TZmodemEngine::FlushReceive() {
    inPos_ = inLen_ = 0;
    link_.FlushInput(0);
}

// Drops the high bit, so headers survive a line that adds parity. It suits header text only;
// subpacket data and binary header fields need all eight bits and go through ReadByte.
int TZmodemEngine::ReadHeaderChar(uint32_t timeoutMs) {
    for (;;) {
        int c = RawRead(timeoutMs);
        if (c < 0) return c;
        c &= 0x7F;
        if (c != zm::XON && c != zm::XOFF) return c;
    }
}

int TZmodemEngine::ReadByte() {
    int c = RawRead(kHeaderCharMs);
    // XON and XOFF are always escaped by a sender; bare ones are flow control (or the XON that
    // follows a hex header, when a subpacket comes right after it, as lrzsz's ZSINIT does).
    while ((c & 0x7F) == zm::XON || (c & 0x7F) == zm::XOFF)
        c = RawRead(kHeaderCharMs);
    if (c != zm::ZDLE) return c;
    // ZDLE and CAN are the same byte, so the ZDLE just read already counts as the first of a
    // possible cancel sequence.
    int cans = 1;
    for (;;) {
        c = RawRead(kHeaderCharMs);
        if (c < 0) return c;
        if (c == zm::CAN) {
            if (++cans >= kCanLimit) {
                status_->resultCode = XferResult::RemoteCancelled;
                Log("ReadByte: Remote end sent 5-CAN");
                return kError;
            }
            continue;
        }
        switch (c) {
            case zm::ZCRCE:
            case zm::ZCRCG:
            case zm::ZCRCQ:
            case zm::ZCRCW:
                return kFrameEndFlag | c;
            case zm::ZRUB0:
                return 0x7F;
            case zm::ZRUB1:
                return 0xFF;
            default:
                // Undoes the encoder's XOR: ZDLE 0x4D yields 0x0D, and ZDLE 0x58 yields 0x18.
                return c ^ 0x40;
        }
    }
}

// errorCount grows for the whole transfer, while retryCount is set back by good data or a ZACK, so
// the limit applies to errors without progress between them. A result code already set is kept, as
// it names the first cause.
void TZmodemEngine::CountError() {
    status_->errorCount++;
    if (++status_->retryCount > kRetryLimit && !Failed())
        status_->resultCode = XferResult::TooManyErrors;
}

// ---- headers -----------------------------------------------------------------------------

TZmodemEngine::PadResult TZmodemEngine::GetPad() {
    // Silence is measured from the last byte received, not from the start of the call. A line that
    // keeps delivering rubbish therefore never times out here; it is the garbage count that ends
    // the wait.
    uint32_t quietSince = link_.Clock().TickCount();
    for (;;) {
        int c = RawRead(kPadWaitMs);
        if (c == kTimeout) {
            if (CheckAborted()) return PadResult::Failed;
            if (TicksElapsed(quietSince, link_.Clock().TickCount()) >= kPadSilenceMs) {
                Log("GetPad: timeout on ZPAD");
                return PadResult::Timeout;
            }
            continue;
        }
        if (c < 0) {  // the port's Idle asked to stop
            if (!Failed()) status_->resultCode = c;
            return PadResult::Failed;
        }
        quietSince = link_.Clock().TickCount();
        c &= 0x7F;
        if (c == zm::ZPAD) {
            canCount_ = 0;
            return PadResult::Found;
        }
        // Counts an unbroken run of CAN. The first other byte or a pause ends the run, and the
        // whole run then counts as one piece of garbage, so stray CANs in noise do not add up to a
        // cancel.
        if (c == zm::CAN) {
            for (;;) {
                if (++canCount_ >= kCanLimit) {
                    status_->resultCode = XferResult::RemoteCancelled;
                    Log("GetPad: Remote end sent 5-CAN");
                    return PadResult::Failed;
                }
                c = RawRead(kCanFollowMs);
                if (c < 0 || (c & 0x7F) != zm::CAN) break;
            }
        }
        canCount_ = 0;
        if (++garbage_ % kGarbageLogEvery == 0) Log("GetPad: incoming garbage");
        if (garbage_ >= kGarbageLimit) {
            Log("GetPad: Exceeded garbage count");
            return PadResult::Garbage;
        }
    }
}

// Two digits, high one first: '2' '7' gives 0x27. A time-out needs no test of its own, because a
// negative answer is not a hex digit either.
int TZmodemEngine::ReadHexByte() {
    int hi = ReadHeaderChar();
    if (!IsHexDigit(hi)) return kError;
    int lo = ReadHeaderChar();
    if (!IsHexDigit(lo)) return kError;
    return HexValue(hi) << 4 | HexValue(lo);
}

int TZmodemEngine::ReadHexFrameHeaderData() {
    uint8_t b[7];
    for (uint8_t& v : b) {
        int x = ReadHexByte();
        if (x < 0) return kError;
        v = static_cast<uint8_t>(x);
    }
    // The seven bytes are the type, four data bytes and the CRC-16. Running the CRC over its own
    // check value as well leaves 0 when all of them are intact.
    if (TCrc16().Compute(b, 7, 0) != 0) {
        Log("ReadHexFrameHeaderData: bad CRC-16");
        return kError;
    }
    // Takes the CR LF that ends a hex header, whose high bits may be set. An XON after the LF
    // stays unread; ReadHeaderChar and ReadByte skip it later. Silence is accepted, since the
    // header itself has already passed its check.
    for (int i = 0; i < 5; ++i) {
        int c = RawRead(kHexTrailerMs);
        if (c < 0) break;
        c &= 0x7F;
        if (c == '\n') break;
        if (c != '\r' && c != zm::XON) return kError;
    }
    memcpy(hdr_, b + 1, 4);
    status_->checkType = kCheckCrc16;
    rxCrc32_ = false;
    return b[0];
}

int TZmodemEngine::ReadBinaryHeaderData(bool crc32) {
    uint8_t b[9];
    // One type byte and four data bytes, followed by four check bytes (9) or two (7).
    size_t n = crc32 ? 9 : 7;
    for (size_t i = 0; i < n; ++i) {
        int c = ReadByte();
        // A frame-end mark also comes back above 0xFF and cannot be part of a header, so it spoils
        // the header just as a time-out does.
        if (c < 0 || c > 0xFF) return kError;
        b[i] = static_cast<uint8_t>(c);
    }
    if (crc32) {
        if (TCrc32().Compute(b, 9, 0xFFFFFFFFu) != kCrc32Residue) {
            Log("ReadBinaryHeaderData: bad CRC-32");
            return kError;
        }
    } else if (TCrc16().Compute(b, 7, 0) != 0) {
        Log("ReadBinaryHeaderData: bad CRC-16");
        return kError;
    }
    memcpy(hdr_, b + 1, 4);
    status_->checkType = crc32 ? kCheckCrc32 : kCheckCrc16;
    // Decides how many check bytes ReadSubpacket expects after this header; hex headers set it to
    // false.
    rxCrc32_ = crc32;
    return b[0];
}

// Answers the frame type (0 or more) or a negative code. Each failed attempt is counted as an
// error; with returnOnError the caller then decides what to send, otherwise the search goes on
// until the error limit. Callers test Failed() before they look at the answer, because a cancel or
// abort may have ended the transfer meanwhile.
int TZmodemEngine::ReadFrameHeader(bool returnOnError) {
    garbage_ = 0;
    for (;;) {
        int r = kError;
        PadResult pad = GetPad();
        if (pad == PadResult::Failed) return Failed() ? status_->resultCode : kError;
        if (pad == PadResult::Timeout) {
            lastFormat_ = kTimeout;
            r = kTimeout;
        } else if (pad == PadResult::Found) {
            int c;
            do {
                c = ReadHeaderChar();
            } while (c == zm::ZPAD);
            if (c != zm::ZDLE) {
                // An asterisk without ZDLE behind it is most likely data left from a broken
                // subpacket, so it counts as garbage and not as an error, and the search
                // continues.
                if (++garbage_ < kGarbageLimit) continue;
                Log("GetPad: Exceeded garbage count");
            } else {
                int format = ReadHeaderChar();
                if (format < 0) Log("GetHeaderType: error char %d", format);
                lastFormat_ = format;
                switch (format) {
                    case zm::ZBIN:
                        r = ReadBinaryHeaderData(false);
                        break;
                    case zm::ZHEX:
                        r = ReadHexFrameHeaderData();
                        break;
                    case zm::ZBIN32:
                        r = ReadBinaryHeaderData(true);
                        break;
                    default:
                        if (format > ' ' && format < 0x7F)
                            Log("ReadFrameHeader: Header Type %c", format);
                        else
                            Log("ReadFrameHeader: Header Type <%d>", format);
                        r = kError;
                }
            }
        }
        // Comes before the look at r, so that a cancel noticed by ReadByte inside a header ends
        // the transfer instead of being counted as a bad header.
        if (Failed()) return status_->resultCode;
        if (r >= 0) return r;
        Log("ReadFrameHeader: Frame type %d", r);
        CountError();
        if (Failed()) return status_->resultCode;
        if (returnOnError) return r;
    }
}

int TZmodemEngine::ReadSubpacket() {
    uint8_t* buf = buffer_.data();
    size_t n = 0;
    int end;
    for (;;) {
        // Plain data goes over in runs: find where the run ends, then copy it whole.
        const uint8_t* in = in_.data();
        size_t from = inPos_, to = from;
        // A run stops at whichever comes first: the end of the read-ahead, a special byte or a
        // full buffer. ReadByte then takes the next byte, refilling the read-ahead when that is
        // empty.
        size_t stop = from + std::min(inLen_ - from, kBufferSize - n);
        while (to < stop && !kSpecial[in[to]])
            ++to;
        std::memcpy(buf + n, in + from, to - from);
        n += to - from;
        inPos_ = to;
        int c = ReadByte();
        if (c < 0) return Failed() ? kError : c;
        if (c & kFrameEndFlag) {
            end = c & 0xFF;
            break;
        }
        // Exactly kBufferSize data bytes are accepted when a frame end follows them; one byte more
        // makes the subpacket bad.
        if (n >= kBufferSize) return kBadSubpacket;
        buf[n++] = static_cast<uint8_t>(c);
    }
    if (end < zm::ZCRCE || end > zm::ZCRCW) return kError;
    uint8_t check[4];
    size_t k = rxCrc32_ ? 4 : 2;
    for (size_t i = 0; i < k; ++i) {
        int c = ReadByte();
        if (c < 0 || c > 0xFF) return Failed() ? kError : kBadSubpacket;
        check[i] = static_cast<uint8_t>(c);
    }
    uint8_t fe = static_cast<uint8_t>(end);
    // Stored before the check is verified, so callers may use blockLength and the buffer only when
    // the answer is one of the frame-end letters.
    status_->blockLength = static_cast<int>(n);
    if (rxCrc32_) {
        TCrc32 crc;
        // Computed from the inside out: the data, then the frame-end letter, then the received
        // check. The letter is covered too, so a damaged frame end does not pass.
        uint32_t v = crc.Compute(check, 4, crc.Compute(&fe, 1, crc.Compute(buf, n, 0xFFFFFFFFu)));
        status_->checkType = kCheckCrc32;
        if (v != kCrc32Residue) {
            Log("ReadCrc32: bad CRC-32");
            return kBadSubpacket;
        }
        Log("ReadCrc32:  good CRC-32");
    } else {
        TCrc16 crc;
        status_->checkType = kCheckCrc16;
        if (crc.Compute(check, 2, crc.Compute(&fe, 1, crc.Compute(buf, n, 0))) != 0)
            return kBadSubpacket;
    }
    return end;
}

// ---- output ------------------------------------------------------------------------------

bool TZmodemEngine::Flush(std::vector<uint8_t>& out) {
    // The buffer is emptied even when sending failed, so that no half-sent frame is put in front
    // of the next one.
    int r = SendBuffer(out.data(), static_cast<int>(out.size()));
    out.clear();
    return r == 0 && !Failed();
}

bool TZmodemEngine::SendHexData(int type, const uint8_t data[4]) {
    encoder_.AppendHexHeader(out_, type, data);
    return Flush(out_);
}

bool TZmodemEngine::SendHex(int type, uint32_t position) {
    uint8_t d[4];
    TZmodemEncoder::PutPosition(d, position);
    return SendHexData(type, d);
}

bool TZmodemEngine::SendBinary(int type, uint32_t position, uint8_t zf0) {
    uint8_t d[4];
    TZmodemEncoder::PutPosition(d, position);
    // ZF0 is the fourth data byte, the place of a position's top byte. SendFile passes it with
    // position 0, so a resume request goes out as 00 00 00 03.
    if (zf0) d[3] = zf0;
    encoder_.AppendBinaryHeader(out_, txCrc32_ ? zm::ZBIN32 : zm::ZBIN, type, d);
    return Flush(out_);
}

bool TZmodemEngine::SendSubpacket(const uint8_t* bytes, size_t n, uint8_t frameEnd) {
    size_t before = out_.size();
    encoder_.AppendSubpacket(out_, bytes, n, frameEnd, txCrc32_);
    // Subpackets in the middle of a frame go to the port a few at a time, each write no larger
    // than its transmit queue takes at once; whatever ends a frame goes at once.
    if (out_.size() > outBatch_ && before > 0) {
        // Sends what had gathered before this subpacket and keeps the new one. With a limit of
        // 16384 and encoded subpackets of 1100 bytes, fourteen (15400) wait; the fifteenth would
        // make 16500, so the 15400 are written and 1100 stay.
        int r = SendBuffer(out_.data(), static_cast<int>(before));
        if (r != 0 || Failed()) {
            out_.clear();
            return false;
        }
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(before));
    }
    // Anything but ZCRCG ends the frame or wants an answer, and the peer cannot answer what is
    // still held here.
    if (frameEnd == zm::ZCRCG && out_.size() <= outBatch_) return true;
    return Flush(out_);
}

// ---- sending side ------------------------------------------------------------------------

int TZmodemEngine::Send(const std::string& fileSpec) {
    status_->Reset(1);
    TCommPortStatus port;
    link_.Status(port);
    outBatch_ = std::min<size_t>(port.txSize, kOutBatchLimit);
    fileList_ = std::make_unique<TXferFileList>(fileSpec, recursion_);
    FlushReceive();
    if (Prepare() && OpenLink()) {
        while (!Failed() && !CheckAborted() && fileList_->Next()) {
            if (!SendFile()) break;
        }
        if (!Failed()) CloseLink();
    }
    fileList_.reset();
    Finish();
    // Decided after Finish, which therefore does not treat a batch without files as a failed
    // transfer.
    if (status_->resultCode == 0 && status_->files == 0)
        status_->resultCode = XferResult::SentNoFiles;
    return status_->resultCode;
}

bool TZmodemEngine::OpenLink() {
    if (!SendHex(zm::ZRQINIT, 0)) {
        Log("OpenLink: Error sending ZRQINIT");
        return false;
    }
    for (;;) {
        int h = ReadFrameHeader(true);
        if (Failed()) return false;
        if (h == zm::ZRINIT) {
            Log("OpenLink: Got ZRINIT");
            // The first two bytes are the receiver's buffer size, 0 meaning no limit, and the last
            // holds its capabilities. FillSubpacket and SendFile are steered by them for the rest
            // of the batch.
            rxBufSize_ = hdr_[0] | (hdr_[1] << 8);
            rxFlags_ = hdr_[3];
            return true;
        }
        Log("OpenLink: got %d instead of ZRINIT", h);
        status_->errorCount++;
        if (++status_->retryCount > kRetryLimit) {
            status_->resultCode = XferResult::TooManyRetries;
            return false;
        }
    }
}

bool TZmodemEngine::SendFile() {
    if (!OpenTransferFile(true)) return false;
    UseLargeBuffer(file_);
    filePos_ = 0;
    Log("SendFile: sending filename & size");
    std::string name = status_->fileName;
    if (stripPath_) {
        size_t p = name.find_last_of("/\\:");
        if (p != std::string::npos) name = name.substr(p + 1);
        Log("Stripped filename: %s", name.c_str());
    }
    char tail[64];
    // The size goes out in decimal and the time in octal, as OpenReceivedFile reads them: 100
    // bytes at time 100 become "100 144 0".
    int tl = snprintf(tail, sizeof tail, "%lu %lo 0", static_cast<unsigned long>(status_->fileSize),
                      static_cast<unsigned long>(fileList_->Current()->time));
    std::vector<uint8_t> info(name.begin(), name.end());
    info.push_back(0);
    info.insert(info.end(), tail, tail + tl);
    // Must be settled before the ZFILE header goes out, because that header and its subpacket
    // already use the chosen check.
    txCrc32_ = (rxFlags_ & zm::CANFC32) != 0;
    for (;;) {
        if (txCrc32_) Log("Sending with CRC-32");
        if (!SendBinary(zm::ZFILE, 0, resume_ ? zm::ZCRESUM : 0) ||
            !SendSubpacket(info.data(), info.size(), zm::ZCRCW))
            return false;
        int h = ReadFrameHeader(true);
        if (Failed()) return false;
        if (h == zm::ZRPOS) {
            // The receiver chooses the start: 0 for a new file, or the length it already holds.
            // FillSubpacket seeks there because filePos_ then differs from byteCount.
            status_->byteCount = HeaderPosition();
            break;
        }
        // The receiver is still asking for a file, so the offer is made again without being
        // counted as an error.
        if (h == zm::ZRINIT) continue;
        // A skipped file is no failure: answering true lets Send go on with the next entry.
        if (h == zm::ZSKIP) {
            Log("SendFile: received a ZSKIP frame");
            CloseFile(file_);
            file_ = nullptr;
            return true;
        }
        Log("SendFile: read frame type %d", h);
        CountError();
        if (Failed()) return false;
    }
    SendFileData();
    if (file_) {
        CloseFile(file_);
        file_ = nullptr;
    }
    return !Failed();
}

void TZmodemEngine::SendFileData() {
    restart_ = false;
    // An empty file, or one the receiver already has whole, sends no data frame and goes straight
    // to ZEOF.
    while (!Failed() && status_->byteCount < status_->fileSize) {
        SendDataFrame();
        if (Failed()) return;
        for (;;) {
            int h = ReadFrameHeader(true);
            if (Failed()) return;
            if (h == zm::ZACK) {
                Log("SendFile: received an ACK frame");
                status_->retryCount = 0;
                restart_ = false;
                break;
            }
            if (h == zm::ZRPOS) {
                status_->byteCount = HeaderPosition();
                // Matches no offset inside the file, so FillSubpacket seeks before its next read
                // instead of trusting the stream's position.
                filePos_ = -1;
                Log("SendFileData: ZRPOS location %ld", static_cast<long>(status_->byteCount));
                // Makes the next data frame an empty one that asks for a ZACK. Data flows again
                // after that ZACK has shown that the receiver accepts the new position.
                restart_ = true;
                break;
            }
            if (h == zm::ZRINIT || h == zm::ZSKIP) {
                status_->resultCode = XferResult::RemoteCancelled;
                return;
            }
            Log("SendFile: frame type %d", h);
        }
    }
    if (!SendBinary(zm::ZEOF, status_->byteCount)) return;
    // Takes the receiver's ZRINIT off the line. Left there, SendFile would read it as the answer
    // to the next ZFILE and offer that file twice.
    ReadFrameHeader(true);
}

// Looks for talk from the receiver while data is streaming, without waiting for it. True means
// that the open frame has been closed with an empty ZCRCE subpacket, and the caller must stop
// sending and read a header.
bool TZmodemEngine::BackChannel() {
    while (InputWaiting()) {
        int c = RawRead(kBackChannelMs);
        if (c < 0) return false;
        int c7 = c & 0x7F;
        if (c7 == zm::XON || c7 == zm::XOFF) continue;
        if (c7 == zm::CAN || c7 == zm::ZPAD) {
            Log("BackChannel: backtalk ZCAN/ZPAD");
            SendSubpacket(nullptr, 0, zm::ZCRCE);
            return true;
        }
        int previous = backGarbage_;
        // The count rises by two per stray byte, so previous / 2 is the number of earlier ones;
        // the log line appears for the first, the ninth, the seventeenth and so on.
        backGarbage_ += 2;
        if (previous > kBackChannelLimit) {
            Log("BackChannel: exceeded garbage count");
            SendSubpacket(nullptr, 0, zm::ZCRCE);
            return true;
        }
        if ((previous / 2) % 8 == 0) Log("BackChannel: garbage detected");
    }
    return false;
}

// Reads the next piece of the file into the buffer and moves byteCount and filePos_ past it.
// Answers 0 when there is nothing to send and -1, with the result code set, when reading fails;
// last tells the caller to end the frame with this piece.
int TZmodemEngine::FillSubpacket(bool& last) {
    last = true;
    if (restart_) return 0;
    uint32_t chunk = kSubpacketSize;
    // Keeps the frame within the receiver's buffer: with a buffer of 2500 bytes and 2048 already
    // in the frame, at most 452 more are read.
    if (rxBufSize_ > 0) chunk = std::min<uint32_t>(chunk, rxBufSize_ - bytesInFrame_);
    if (status_->byteCount >= status_->fileSize) return 0;
    if (filePos_ != status_->byteCount) {
        fseek(file_, status_->byteCount, SEEK_SET);
        filePos_ = status_->byteCount;
    }
    int n = ReadFileBlock(static_cast<int>(chunk));
    if (n <= 0) {
        status_->resultCode = XferResult::FileRead;
        return -1;
    }
    filePos_ += n;
    status_->byteCount += n;
    bytesInFrame_ += n;
    // The frame ends when the receiver's buffer is full, when a receiver without a stated size
    // cannot take data while it writes to disk, or when the file is at its end. Otherwise it
    // streams on without waiting for answers.
    last = (rxBufSize_ > 0 && bytesInFrame_ >= rxBufSize_) ||
           (rxBufSize_ == 0 && !(rxFlags_ & zm::CANOVIO)) ||
           status_->byteCount >= status_->fileSize;
    return n;
}

// Sends one ZDATA frame from byteCount on. It ends with a subpacket that asks for a ZACK, or early
// when the receiver speaks up; SendFileData then reads the answer.
void TZmodemEngine::SendDataFrame() {
    bytesInFrame_ = 0;
    backGarbage_ = 0;
    if (BackChannel()) return;
    if (!SendBinary(zm::ZDATA, status_->byteCount)) return;
    for (;;) {
        if (BackChannel()) return;
        Log("SendDataFrame: sending @%ld", static_cast<long>(status_->byteCount));
        bool last;
        int n = FillSubpacket(last);
        if (n < 0) {
            out_.clear();
            return;
        }
        uint8_t end = (last || restart_) ? zm::ZCRCW : zm::ZCRCG;
        if (!SendSubpacket(buffer_.data(), n, end)) return;
        status_->blockNumber++;
        if (end == zm::ZCRCW) return;
    }
}

// Repeats ZFIN until the receiver returns one, then sends the two letters that let the receiver
// leave at once instead of waiting for its time-out.
void TZmodemEngine::CloseLink() {
    for (;;) {
        if (!SendHex(zm::ZFIN, 0)) {
            Log("Error sending ZFIN frame");
            return;
        }
        int h = ReadFrameHeader(true);
        if (Failed()) return;
        if (h == zm::ZFIN) break;
        Log("CloseLink: got %d instead of ZFIN", h);
        status_->errorCount++;
        if (++status_->retryCount > kRetryLimit) {
            status_->resultCode = XferResult::TooManyRetries;
            return;
        }
    }
    static const uint8_t over[2] = {'O', 'O'};
    if (SendBuffer(over, 2) == 0) PeerClosed();
}

// ---- receiving side ----------------------------------------------------------------------

int TZmodemEngine::Receive(const char*) {
    status_->Reset(0);
    FlushReceive();
    if (Prepare()) {
        while (!Failed() && GetFileName() == Offer::File) {
            ReadFileData();
            if (file_) {
                CloseFile(file_);
                file_ = nullptr;
                // The file is finished before the next GetFileName sends ZRINIT. That ZRINIT is
                // the sender's answer to its ZEOF, so the sender moves on only after the file has
                // been closed here.
                if (!Failed()) FileArrived(status_->fileTime);
            }
        }
    }
    Finish();
    return status_->resultCode;
}

TZmodemEngine::Offer TZmodemEngine::GetFileName() {
    for (;;) {
        Log("GetFileName: sending RINIT");
        // Buffer size 0 tells the sender that it may stream without pausing; the flags belong in
        // the fourth byte, ZF0.
        const uint8_t flags[4] = {0, 0, 0, kRinitFlags};
        if (!SendHexData(zm::ZRINIT, flags)) {
            Log("GetFileName: Error sending RINIT");
            return Offer::Stop;
        }
        int h = ReadFrameHeader(true);
        if (Failed()) return Offer::Stop;
        switch (h) {
            case zm::ZSINIT: {
                int r = ReadSubpacket();
                // The frame-end letters are the success answers. The contents of the ZSINIT
                // subpacket are read to clear the line and check it, but are not used.
                if (r >= zm::ZCRCE) {
                    Log("GetFileName: good ZSINIT");
                    SendHex(zm::ZACK, 0);
                } else {
                    Log("GetFileName: ZSINIT + bad packet");
                    CountError();
                }
                break;
            }
            case zm::ZFILE: {
                int r = ReadSubpacket();
                if (r >= zm::ZCRCE)
                    return OpenReceivedFile(std::string(reinterpret_cast<char*>(buffer_.data()),
                                                        status_->blockLength),
                                            status_->blockLength)
                               ? Offer::File
                               : Offer::Stop;
                break;
            }
            case zm::ZFIN:
                SendHex(zm::ZFIN, 0);
                // The closing letters are a courtesy. When they do not come the transfer still
                // ends well, but PeerClosed is not called and Finish lets the line settle.
                if (RawRead(kFinFirstMs) == 'O' && RawRead(kFinSecondMs) == 'O') PeerClosed();
                return Offer::End;
            case zm::ZRQINIT:
                Log("GetFileName: frame_type=%d", h);
                // Clears what trails the ZRQINIT header, up to a line feed, a pause or 20
                // characters, before ZRINIT is sent again.
                for (int i = 0; i < kRqinitDropChecks; ++i) {
                    int c = RawRead(i == 0 ? kRqinitSettleMs : kHexTrailerMs);
                    if (c < 0 || (c & 0x7F) == '\n') break;
                    // The sender's next frame (its answer to our first ZRINIT) has begun: it is
                    // not dropped, or the sender waits seconds before offering its file again.
                    if ((c & 0x7F) == zm::ZPAD) {
                        UnreadLast();
                        break;
                    }
                }
                break;
            default:
                Log("GetFileName: frame_type=%d", h);
                CountError();
        }
        if (Failed()) return Offer::Stop;
    }
}

bool TZmodemEngine::OpenReceivedFile(const std::string& info, size_t n) {
    size_t nul = info.find('\0');
    std::string name = info.substr(0, nul);
    uint32_t size = 0;
    bool haveSize = false;
    uint32_t mtime = 0xFFFFFFFFu;
    // Without a zero byte the whole block is the name, and size and time stay unknown. After it,
    // "100 144 0" gives size 100 and, from octal, time 100; the time is looked for only when a
    // size was found.
    if (nul != std::string::npos) {
        std::string rest = info.substr(nul + 1);
        const char* p = rest.c_str();
        char* e;
        unsigned long v = strtoul(p, &e, 10);
        if (e != p) {
            size = static_cast<uint32_t>(v);
            haveSize = true;
            p = e;
            v = strtoul(p, &e, 8);
            if (e != p) mtime = static_cast<uint32_t>(v);
        }
    }
    // The sender's name never reaches the disk as given: its last component in the current
    // directory, or a file of the receive area in a call. Only a partial file the area kept for
    // this same offer is resumed.
    TReceiveOffer offer;
    offer.name = name;
    offer.size = size;
    offer.haveSize = haveSize;
    offer.time = mtime == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(mtime);
    status_->fileSize = size;
    status_->fileTime = static_cast<int32_t>(mtime);
    status_->byteCount = 0;
    uint32_t resumeAt = 0;
    file_ = OpenOffered(offer, resume_, resumeAt);
    rxName_ = status_->fileName;
    Log("Stripped filename %s", rxName_.c_str());
    UseLargeBuffer(file_);
    if (file_ && resumeAt != 0) {
        // ReadFileData's first ZRPOS carries this count, and that is what makes the sender start
        // at the resume point.
        status_->byteCount = resumeAt;
        Log("Resuming at offset %lu", static_cast<unsigned long>(resumeAt));
    }
    if (!file_) {
        status_->resultCode = XferResult::FileOpen;
        Log("Failed to open file");
        return false;
    }
    status_->files++;
    return true;
}

void TZmodemEngine::ReadFileData() {
    Log("ReadFileData: reading name");
    if (!SendHex(zm::ZRPOS, status_->byteCount)) {
        Log("ReadFileData: Error sending ZRPOS");
        return;
    }
    bool dataTaken = false;
    while (!CheckAborted()) {
        int h = ReadFrameHeader(true);
        if (Failed()) {
            Log("ReadFileData: Fatal error on header");
            return;
        }
        bool bad = false;
        if (h == zm::ZFILE && !dataTaken) {
            // The offer again before any data: a sender that was answered twice while it opened
            // the batch (a ZRINIT to its ZRQINIT, a ZACK to a repeated ZSINIT) offers the file
            // once more before it reads our ZRPOS. A second ZRPOS would reach it in mid-stream
            // and send it back to the start with a window of data still under way. Should our
            // ZRPOS have been lost instead, the silence that follows has it sent again.
            if (ReadSubpacket() >= zm::ZCRCE) {
                Log("ReadFileData: frame_type=%d", h);
                continue;
            }
            if (Failed()) return;
            bad = true;
        } else if (h == zm::ZDATA) {
            // byteCount is the next offset the file needs. Data for any other place is refused and
            // the wanted offset repeated, so the file grows without gaps or overlaps.
            if (HeaderPosition() != status_->byteCount) {
                Log("ReadFileData: Mismatch in rx_pos");
                SendHex(zm::ZRPOS, status_->byteCount);
                continue;
            }
            dataTaken = true;
            Log("NEW BYTE COUNT: %lx", static_cast<unsigned long>(status_->byteCount));
            // The file already stands at the byte count: only a matching ZDATA is taken, and a
            // converted text file need not be as long as the count says.
            for (;;) {
                int end = ReadSubpacket();
                if (Failed()) return;
                if (end < zm::ZCRCE) {
                    bad = true;
                    break;
                }
                int n = status_->blockLength;
                status_->blockNumber++;
                status_->retryCount = 0;
                // A sender may send an empty subpacket merely to get a ZACK, as SendDataFrame does
                // after a ZRPOS; there is nothing to write then.
                if (n > 0 && !WriteFileBlock(n)) {
                    status_->resultCode = XferResult::FileWrite;
                    return;
                }
                Log("ReadFileData: read @%ld", static_cast<long>(status_->byteCount));
                // Raised only after the write, so the ZACK below confirms bytes already handed to
                // the file, and a later ZRPOS asks again from the end of the last good subpacket.
                status_->byteCount += n;
                if (end == zm::ZCRCQ || end == zm::ZCRCW) {
                    Log("Sending a ZACK");
                    SendHex(zm::ZACK, status_->byteCount);
                }
                if (end == zm::ZCRCE || end == zm::ZCRCW) break;
                // A sender may stream a whole file in one frame: the user's abort must not wait
                // for its end.
                if (CheckAborted()) return;
            }
            if (!bad) continue;
        } else if (h == zm::ZEOF) {
            // A ZEOF at another offset is left unanswered. If nothing follows it, the header
            // time-out leads to the ZRPOS at the end of this loop.
            if (HeaderPosition() == status_->byteCount) {
                Log("ReadFileData: frame_type=%d", h);
                return;
            }
            Log("Bogus ZEOF!!!");
            continue;
        }
        if (!bad) Log("ReadFileData: frame_type=%d", h);
        // A silent wait has already been counted by ReadFrameHeader, so it is not counted here
        // again.
        if (bad || lastFormat_ != kTimeout) {
            status_->errorCount++;
            if (++status_->retryCount > kRetryLimit) {
                status_->resultCode = XferResult::TooManyErrors;
                return;
            }
        }
        // Must come before the ZRPOS: the rest of the broken stream is dropped first, so that the
        // search for the next header does not wade through it and the sender's answer is not
        // flushed away.
        FlushReceive();
        SendHex(zm::ZRPOS, status_->byteCount);
        Log("Sending a new file offset!!!");
    }
}

}  // namespace tarnel
