// The ZMODEM engine: sends a batch of files and receives files.
//
// Sending: OpenLink sends ZRQINIT and waits for the receiver's ZRINIT, which tells its buffer size
// and flags (full duplex, overlapped I/O, CRC-32). Each file is offered with ZFILE and its file
// information ("name NUL size mtime-octal 0"); the receiver answers ZRPOS with the position to
// start from (resume) or ZSKIP. The data goes in ZDATA frames of 1024-byte subpackets; a receiver
// without a buffer limit that can overlap I/O gets the whole file in one frame of ZCRCG
// subpackets ended by ZCRCW. Before each subpacket the back channel is checked: a ZPAD or CAN
// from the receiver (usually a ZRPOS after an error) ends the frame with an empty ZCRCE, and the
// sender seeks to the asked position, sends one ZDATA with an empty ZCRCW, waits for ZACK and
// goes on. ZEOF, then ZFIN and "OO" close the batch.
//
// Receiving: GetFileName sends ZRINIT (no buffer limit, 0x27) and waits for ZFILE; subpackets of
// up to 8 KiB are taken, each written to the file as it arrives, so no limit is announced. Only a
// partial file that a receive area kept for the same offer (name, size and time) is resumed,
// from the count of the sender's bytes it holds; every other file starts at 0 and replaces
// nothing (see TXferEngine). ReadFileData sends ZRPOS with the byte count and writes subpackets
// while the ZDATA position matches; errors flush the line and ask again with ZRPOS. The offer
// repeated before any data is read and left unanswered: the sender already has our ZRPOS.
//
// Every time-out, garbage limit and retry limit is a named constant below. The engine keeps a
// small read-ahead of what the link already holds so that decoding a frame costs no system call
// per byte; flushing the receive queue empties it too. Going out, the subpackets in the middle of
// a frame are gathered up to the port's transmit queue size per write. Result codes end up in the
// status object (0 or -901..-932); nothing is shown to the user here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpp_all/commerror.h"
#include "cpp_all/xferengine.h"
#include "cpp_all/xferresult.h"
#include "cpp_all/zmodemencoder.h"

namespace tarnel {

class TZmodemEngine : public TXferEngine {
  public:
    static constexpr int kProtocol = 7;
    // What we send per subpacket, and the longest subpacket we take: senders that grow their
    // subpackets (lrzsz's -8) reach 8 KiB.
    static constexpr size_t kSubpacketSize = 1024;
    static constexpr size_t kBufferSize = 8192;
    static constexpr uint32_t kHeaderCharMs = 2500;   // header characters and ReadByte
    static constexpr uint32_t kPadWaitMs = 1000;      // one wait for ZPAD
    static constexpr uint32_t kPadSilenceMs = 10000;  // silence that ends the search for ZPAD
    static constexpr uint32_t kCanFollowMs = 120;     // after a CAN, the next character
    static constexpr uint32_t kHexTrailerMs = 55;     // CR LF XON after a hex header
    static constexpr uint32_t kBackChannelMs = 70;
    static constexpr int kGarbageLimit = 2048;
    static constexpr int kGarbageLogEvery = 512;
    static constexpr int kCanLimit = 5;
    static constexpr int kRetryLimit = 9;          // more than this many retries fails
    static constexpr int kBackChannelLimit = 100;  // counter grows by 2 per stray character

    // Answers of the header and subpacket readers besides a frame type / frame end.
    static constexpr int kTimeout = CommError::NoChar;
    static constexpr int kBadSubpacket = -805;  // a subpacket longer than the buffer or damaged
    static constexpr int kError = XferResult::General;

    TZmodemEngine(TCommLink& link, TXferStatus* status);

    int Send(const std::string& fileSpec) override;
    int Receive(const char* fileName) override;

    void SetStripPath(bool on) { stripPath_ = on; }
    void SetRecursion(bool on) { recursion_ = on; }
    void SetResume(bool on) { resume_ = on; }

  protected:
    bool SendsCancelSequence() const override { return !buffer_.empty(); }

  public:
    // The readers, public for the fuzz target and transcript tests.
    // A frame type (0..255), or a negative code; the data bytes land in Header().
    int ReadFrameHeader(bool returnOnError);
    // The frame end (zm::ZCRCE..zm::ZCRCW) with the data in the buffer and its length in the
    // status block length, or kTimeout, kBadSubpacket, kError.
    int ReadSubpacket();
    const uint8_t* Header() const { return hdr_; }
    uint32_t HeaderPosition() const;

  private:
    // Line input.
    int RawRead(uint32_t timeoutMs);
    // Gives the character RawRead answered last back to the next RawRead.
    void UnreadLast();
    bool InputWaiting();
    void FlushReceive();
    int ReadHeaderChar(uint32_t timeoutMs = kHeaderCharMs);
    using TXferEngine::ReadByte;
    int ReadByte();
    // Header parts.
    enum class PadResult { Found, Timeout, Garbage, Failed };
    PadResult GetPad();
    int ReadHexFrameHeaderData();
    int ReadBinaryHeaderData(bool crc32);
    int ReadHexByte();
    bool Failed() const { return status_->resultCode < 0; }
    void CountError();

    // Output.
    bool SendHex(int type, uint32_t position);
    bool SendHexData(int type, const uint8_t data[4]);
    bool SendBinary(int type, uint32_t position, uint8_t zf0 = 0);
    bool SendSubpacket(const uint8_t* bytes, size_t n, uint8_t frameEnd);
    bool Flush(std::vector<uint8_t>& out);

    // Sending side.
    bool OpenLink();
    bool SendFile();
    void SendFileData();
    void SendDataFrame();
    bool BackChannel();
    int FillSubpacket(bool& last);
    void CloseLink();

    // Receiving side.
    enum class Offer { File, End, Stop };
    Offer GetFileName();
    bool OpenReceivedFile(const std::string& info, size_t n);
    void ReadFileData();

    TZmodemEncoder encoder_;
    std::vector<uint8_t> out_;
    size_t outBatch_ = 0;  // subpackets gathered up to this many bytes per write
    uint8_t hdr_[4] = {0, 0, 0, 0};
    int rxFlags_ = 0;
    uint32_t rxBufSize_ = 0;
    uint32_t bytesInFrame_ = 0;
    bool restart_ = false;
    int lastFormat_ = 0;
    int canCount_ = 0;
    int garbage_ = 0;
    int backGarbage_ = 0;
    bool stripPath_ = true;
    bool recursion_ = false;
    bool resume_ = true;
    bool rxCrc32_ = false;  // the last header read was CRC-32 ("C"): so are its subpackets
    bool txCrc32_ = false;  // the receiver can check CRC-32: we send "C" headers
    int64_t filePos_ = -1;  // where the open file stands, -1 unknown
    std::string rxName_;
    std::vector<uint8_t> in_;
    size_t inPos_ = 0, inLen_ = 0;
};

}  // namespace tarnel
