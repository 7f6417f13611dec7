// TXmodemEngine: one file by XMODEM (128-byte blocks, CRC-16 with fallback to an 8-bit
// checksum); the base of TYmodemEngine.
//
// Sender: waits up to 10 rounds of 10 s for the receiver's "C" (CRC) or NAK (checksum, which
// switches the engine to checksum mode), then sends numbered blocks padded with zero bytes and
// an EOT; at most 10 unacknowledged attempts in the whole file. Receiver: asks with "C" (NAK
// after three silent waits for block 1), checks number, complement and check value of each
// block, acknowledges duplicates without writing them, gives up after 10 errors in a row.
// Timing: 1 s polls, 10 s response time-out, 5 s while waiting for the first block, 4 s per
// data byte. The sender leaves 1 ms between a start request or NAK and its reply, and between
// an ACK and the next block once the receiver has lost a block (see Turnaround). Log lines go
// to the status object.
#pragma once

#include <memory>

#include "cpp_all/checkvalue.h"
#include "cpp_all/xferengine.h"

namespace tarnel {

class TXmodemEngine : public TXferEngine {
  public:
    static constexpr uint32_t kResponseTimeoutMs = 10000;
    static constexpr uint32_t kFirstBlockWaitMs = 5000;
    static constexpr uint32_t kDataByteWaitMs = 4000;
    static constexpr int kMaxErrors = 10;
    // The least time between the receiver's answer and the block (or EOT) that replies to it.
    static constexpr uint32_t kTurnaroundMs = 1;

    TXmodemEngine(TCommLink& link, TXferStatus* status);

    int Send(const std::string& spec) override;
    int Receive(const char* name) override;
    int Prepare() override;

    bool CrcMode() const { return crcMode_; }

  protected:
    enum class RxBlock { Good, Eot, Fail };

    bool SendsCancelSequence() const override { return true; }
    virtual bool IsYmodem() const { return false; }

    void UseCrc();
    void UseChecksum();
    // Sender side.
    // Empties the receive queue, keeping a start request ("C" or NAK) that ends it.
    void FlushKeepingStart();
    bool WaitStart();
    void ReadNextBlock();
    // Gives the receiver a moment after its answer before we send. Some receivers (lrzsz's rx
    // and rb) discard their input right after they answer; on a real line the answer and our
    // reply each take a character time, which covers that, but on a line without transmission
    // delay (a pseudo-terminal) a reply sent the instant the answer arrives can lose its head to
    // the discard, and every such loss costs one of the file's ten errors. A reply to a start
    // request or a NAK always waits: those are few, and the first block must not be lost. A
    // reply to an ACK waits only once the receiver has failed to acknowledge a block (it may be
    // such a receiver): waiting before each of thousands of blocks would cost more than the
    // transfer itself on a fast line.
    void Turnaround();
    // The receiver did not acknowledge a block or EOT: from now on every reply waits.
    void NoteLostReply();
    bool SendBlock();
    bool WaitAck();
    void SendFile();
    // Receiver side.
    bool SendStartChar();
    RxBlock ReceiveBlock();
    void ReceiveFile(bool remoteName);
    // Waits up to `totalMs` for a byte in 1 s polls, checking for abort: the byte, -802 on
    // silence, or another negative code when the transfer ended (result code set).
    int WaitChar(uint32_t totalMs);
    // Drops input until a second passes without a character.
    void DropUntilQuiet();
    // NAK, wait for a quiet line, count an error.
    void Reject();
    void CountError();

    std::unique_ptr<TCheckValue> check_;
    bool crcMode_ = true;
    int lastChar_ = -1;
    int pendingStart_ = -1;      // a start request found while flushing, used by WaitStart
    bool silent_ = false;        // the last WaitAck heard nothing at all
    bool waitAfterAck_ = false;  // replies to ACKs wait too (NoteLostReply), for this transfer
    uint32_t responseTimeout_ = kResponseTimeoutMs;
    uint8_t numberByte_ = 0;      // number byte of the block in the buffer
    std::vector<uint8_t> frame_;  // the block as it goes on the line
};

}  // namespace tarnel
