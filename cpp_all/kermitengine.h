// The Kermit engine: sends a batch of files and receives files.
//
// A packet is SOH, tochar(length), tochar(sequence mod 64), the type letter, the encoded data,
// the type-1 check and our end-of-line character (CR). The sender opens with S carrying its
// parameters (Send-Init); the receiver's Y carries its own. Then per file F (the name), D packets
// with the file's bytes encoded by TKermitCodec, and Z; B ends the batch. Every packet is
// acknowledged with Y carrying the same sequence number; a receiver that sees the previous
// packet again (its Y was lost) acknowledges it again after the line has been quiet a second.
// The receiver also takes A packets (file date and size). A failure is reported to the peer
// with an E packet.
//
// Long packets: both sides announce the long-packet capability in their Send-Init, with the
// longest packet each takes (MAXLX1, MAXLX2); when both do, data packets grow to the smaller of
// the peer's limit and ours and go in the extended form (LEN blank, LENX1, LENX2 and a header
// check). Our limit is SetPacketLength's, or by default what the line carries in about two
// seconds (at most 9024), so that a peer's time-out still covers a whole packet. A peer that
// does not offer long packets gets the classic 94-character packets.
//
// Parameters are renegotiated at each Send or Receive. Eleven errors (time-outs, damaged
// packets, NAKs, wrong ACKs) in one transfer end it with -908; a peer's E gives -914; an
// unexpected packet while receiving gives -928.
//
// On a line with 7 data bits (parity) the high bit of what arrives is dropped and both sides
// ask for eighth-bit quoting with "&", so that binary files survive. Seven-bit mode
// (SetSevenBit) drops the high bit of the data itself.
//
// Sliding windows (SetWindow, 2..31): both sides set the window capability and name their
// window in the Send-Init; the smaller one is used. The sender then keeps up to that many data
// packets in flight and sends again only what the receiver NAKs or what a time-out leaves
// unacknowledged (the oldest first). The receiver acknowledges each data packet as it comes,
// holds packets that arrive ahead of a lost one, NAKs each missing packet once, and writes
// everything in sequence; a packet of the previous window (its ACK was lost) is acknowledged
// again at once, and one beyond both windows counts an error and is dropped. F, A, Z and B
// packets still wait for their acknowledgement, the data packets in flight first. A window of 1,
// or a peer without the capability, gives the stop-and-wait exchange above exactly.
//
// Streaming (SetStreaming, for reliable connections: a pseudo-terminal, a network link, a modem
// with error correction): when both sides offer it (the WHATAMI field of the Send-Init), data
// packets are not acknowledged at all and the sender never waits for them. Nothing is sent
// twice, so a lost or damaged packet ends the transfer: the receiver answers it with an E packet
// (-918), a NAK ends the sender's (-916), and a time-out on a stalled line ends it as well
// (-909) rather than waiting for data that will not come.
//
// Control prefixing (SetMinimalPrefixing): every control character of the data is prefixed by
// default, which costs about an eighth of the line on random data. A receiver reads a packet by
// its length and takes whatever is in it, so a sender may leave control characters bare where
// the link carries them. Kept prefixed are NUL, SOH (the packet mark), LF and CR (C-Kermit
// ends a packet at them), Ctrl-D and Ctrl-U (a cooked terminal line acts on them), 255 (a
// Telnet command) and their twins with the high bit, and XON and XOFF (with theirs) on a link
// with software flow control: the set C-Kermit itself leaves prefixed when told to prefix
// little. Nothing is negotiated: it is the user's word that the link is transparent. Our
// receiver takes bare control characters, CR and SOH included, from any sender.
//
// A peer that uses parity on a line we were told has none gives itself away in its Send-Init
// (its S packet, or its answer to ours): the packet's characters carry a parity bit. On an 8-bit
// line the engine then takes that parity for the rest of the transfer, adding the bit to what it
// sends and dropping it from what arrives, and asks for eighth-bit quoting as on a 7-bit line
// (our own S offers it with "Y", which a peer without parity answers as before). A sending peer
// that will not quote the eighth bit ends the transfer with -933.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "cpp_all/kermitcodec.h"
#include "cpp_all/kermitreceivewindow.h"
#include "cpp_all/kermitsendwindow.h"
#include "cpp_all/xferengine.h"

namespace tarnel {

class TKermitEngine : public TXferEngine {
  public:
    static constexpr int kProtocol = 5;
    static constexpr size_t kBufferSize = 128;
    static constexpr uint32_t kCharMs = 2000;  // one wait for SOH, and each later character
    static constexpr int kErrorLimit = 10;     // the eleventh error fails
    static constexpr uint8_t SOH = 0x01;
    static constexpr int kShortPacket = 94;         // the longest packet of the classic form
    static constexpr int kLongPacketMax = 9024;     // the longest we announce or send
    static constexpr int kLongPacketDefault = 500;  // a peer that offers long packets, no length
    static constexpr uint32_t kPacketSeconds = 2;   // the default limit's time on the line
    static constexpr int kWindowMax = 31;

    // ReadPacket's answers besides a packet type letter.
    static constexpr int kTimeout = -1, kDamaged = -2, kCancelled = -3;

    TKermitEngine(TCommLink& link, TXferStatus* status);

    int Send(const std::string& fileSpec) override;
    int Receive(const char* fileName) override;
    int Prepare() override;

    void SetStripPath(bool on) { stripPath_ = on; }
    void SetRecursion(bool on) { recursion_ = on; }
    void SetSevenBit(bool on) { sevenBit_ = on; }
    // The longest packet we take and send (10..9024; 94 or less means no long packets); 0: from
    // the line's speed.
    void SetPacketLength(int n) { packetLength_ = n; }
    // The most data packets in flight that we offer (1..31; 1: each waits for its ACK).
    void SetWindow(int n) { windowAsked_ = n < 1 ? 1 : n > kWindowMax ? kWindowMax : n; }
    // Whether we offer streaming (only for a connection that loses nothing).
    void SetStreaming(bool on) { streamAsked_ = on; }
    // Whether the data we send leaves control characters unprefixed, all but those the link may
    // take for itself (only for a link that carries them all; see above).
    void SetMinimalPrefixing(bool on) { minimalPrefixAsked_ = on; }
    // What the Send-Init exchange settled: the longest packet we send, whether long packets are
    // in use, the window, and whether data packets stream.
    int SendLimit() const { return sendLimit_; }
    bool LongPackets() const { return longPackets_; }
    int Window() const { return window_; }
    bool Streaming() const { return streaming_; }

    // Public for the fuzz target and the transcript tests.
    // `poll`: only what has arrived already is looked at for the start of a packet; without one
    // the answer is a time-out at once.
    int ReadPacket(bool poll = false);
    const std::string& PacketData() const { return rxData_; }
    int PacketSeq() const { return rxSeq_; }
    // Takes the peer's Send-Init data.
    void ProcessSendInit(const std::string& data);
    // Our Send-Init data as it stands.
    std::string SendInitData() const;
    // The parity ('E', 'O' or 'M') that every character of `raw` carries in its high bit, or 0
    // when they agree on none (space parity, no parity, or a mix).
    static char ParityOf(const uint8_t* raw, size_t n);
    // `c` with the parity bit of `parity` ('N' leaves it as it is).
    static uint8_t WithParity(uint8_t c, char parity);
    char LineParity() const { return parity_; }
    // Takes an A packet's data into the status object (file time, file size).
    void ProcessAttributes(const std::string& data);
    const TKermitCodec& Codec() const { return codec_; }

  private:
    bool SendPacket(char type, const std::string& data, int seq = -1);
    bool SendAndWait(char type, const std::string& data);
    // Sends one D packet the negotiated way: waiting for its ACK, into the window, or streamed.
    bool SendData(const std::string& data);
    bool SendWindowed(const std::string& data);
    bool StreamData(const std::string& data);
    // Reads one answer to the packets in flight and acts on it; `polling`: a time-out is no
    // error (we only looked because something had arrived).
    bool TakeWindowAnswer(bool polling);
    // Waits until every data packet in flight is acknowledged.
    bool DrainWindow();
    // Whether `seq` is one of the `window_` numbers before the next one we send.
    bool InLastWindow(int seq) const;
    // Takes the parity found in the peer's Send-Init packet just read (ParityOf of its raw
    // characters): logs it and asks for eighth-bit quoting from now on.
    void TakeParity(char parity);
    // Which control characters go bare in what we send (SetMinimalPrefixing).
    void ChooseBareControls();
    bool CountError();
    bool Failed() const { return status_->resultCode < 0; }
    std::string FillData();
    bool WriteDecoded(const std::string& data);
    // Receiving side.
    // The next packet in sequence (ReadPacket's answers): with a window, packets that come
    // ahead are held and acknowledged, missing ones NAKed, repeated ones acknowledged again.
    int ReadInOrder();
    // A packet of the previous window came again: acknowledge it again (false: stop).
    bool AckAgain(char type);
    bool ReceiveInit();
    enum class Step { Next, Done, Stop };
    Step ReceiveFileHeader();
    Step ReceiveData();
    bool DuplicateAnswer(char type);
    // What every receiving state does with E (-914; 0 counts as unexpected), a damaged packet
    // or a time-out (count an error, NAK; Next), a cancel, or an unexpected packet (-928).
    Step OtherAnswer(int r, const char* timeoutText);
    void Ack(const std::string& data = {});
    void Ending();

    TKermitCodec codec_;
    int maxl_ = 94;
    int time_ = 10;
    int npad_ = 0;
    uint8_t padc_ = 0;
    uint8_t eol_ = 13;
    uint8_t peerQbin_ = 'N';
    uint8_t ourQbin_ = 'N';
    int repeatState_ = 1;  // 1 use, 0 do not, 255 decide from the peer
    uint8_t peerRepeat_ = 0;
    uint8_t ourRepeat_ = '~';
    int capabilities_ = 0;
    int packetLength_ = 0;          // asked for; 0: from the line's speed
    int rxLimit_ = kShortPacket;    // the longest packet we take (announced)
    int sendLimit_ = kShortPacket;  // the longest packet we send
    bool longPackets_ = false;
    int windowAsked_ = 1;
    int window_ = 1;
    bool streamAsked_ = false;
    bool streaming_ = false;
    bool minimalPrefixAsked_ = false;
    TKermitSendWindow sendWindow_;
    TKermitReceiveWindow receiveWindow_;
    // Whether the packet ReadInOrder answered last was acknowledged already, when it came ahead.
    bool fromWindow_ = false;
    bool stripPath_ = true;
    bool recursion_ = false;
    bool sevenBit_ = false;      // drop the high bit of the data
    bool sevenBitLine_ = false;  // the line has 7 data bits (parity)
    // The parity found in the peer's Send-Init ('E', 'O', 'M'), added and dropped by us on an
    // 8-bit line; 'N' for none.
    char parity_ = 'N';
    bool detectParity_ = false;  // the Send-Init exchange is still running on an 8-bit line
    char foundParity_ = 0;       // the parity of the packet ReadPacket read last, 0 none
    // Packet input: the fields of the packet being read, the data of the last one, and what
    // its data decodes to.
    std::string rxFields_;
    std::string rxData_;
    std::string decoded_;
    int rxSeq_ = 0;
    // Sending: the byte read past a run, the last byte and its copies in this packet.
    int pending_ = -1;
    // Receiving: the open file's name and the date its A packet gave (-1 none).
    time_t fileStamp_ = -1;
    bool eof_ = false;
};

}  // namespace tarnel
