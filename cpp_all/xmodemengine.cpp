/*
 * Moves one file over the link by XMODEM, in either direction, and supplies the start, block and
 * acknowledgement steps that YMODEM reuses. Sending waits for a start request, then loops: a block
 * is read into buffer_, framed in frame_ and repeated until it is acknowledged. Receiving asks for
 * a block, checks it in buffer_, writes it and then acknowledges. The result code in status_ is
 * the shared stop signal: steps set it through Fail, and callers test it before going on.
 * lastChar_ carries the peer's previous character from call to call, so Prepare must run before
 * each file.
 */
#include "cpp_all/xmodemengine.h"

#include <algorithm>

#include "cpp_all/checksum8.h"
#include "cpp_all/commerror.h"
#include "cpp_all/commlink.h"
#include "cpp_all/crc16.h"
#include "cpp_all/xferresult.h"
#include "platform/eventloop.h"

namespace tarnel {
namespace {

constexpr uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18;
constexpr size_t kBufferSize = 1024;

}  // namespace

TXmodemEngine::TXmodemEngine(TCommLink& link, TXferStatus* status)
    : TXferEngine(link, status, kBufferSize) {
    status_->protocolType = Protocol::Xmodem;
    UseCrc();
}

void TXmodemEngine::UseCrc() {
    check_ = std::make_unique<TCrc16>();
    crcMode_ = true;
    status_->checkType = TXferStatus::kCheckCrc16;
}

void TXmodemEngine::UseChecksum() {
    check_ = std::make_unique<TChecksum8>();
    crcMode_ = false;
    status_->checkType = TXferStatus::kCheckSum8;
}

// Forgetting the last character keeps a CAN from an earlier file from pairing with the first CAN
// of this one, and an old ACK from deciding the first Turnaround.
int TXmodemEngine::Prepare() {
    if (!TXferEngine::Prepare()) return 0;
    lastChar_ = -1;
    return 1;
}

// The two counters serve different limits: errorCount keeps adding up and bounds the sender, while
// retryCount is set back to zero after a good block and bounds the receiver.
void TXmodemEngine::CountError() {
    ++status_->errorCount;
    ++status_->retryCount;
}

// The wait is cut into slices of at most a second so that an abort is noticed in between. Callers
// test the result code straight afterwards, because a negative return alone does not tell silence
// from a transfer that has ended.
int TXmodemEngine::WaitChar(uint32_t totalMs) {
    IClock& clock = link_.Clock();
    uint32_t start = clock.TickCount();
    for (;;) {
        if (CheckAborted()) return status_->resultCode;
        if (status_->resultCode != 0) return status_->resultCode;
        uint32_t elapsed = TicksElapsed(start, clock.TickCount());
        if (elapsed >= totalMs) return CommError::NoChar;
        int c = ReadByte(std::min<uint32_t>(1000, totalMs - elapsed));
        if (c >= 0) return c;
        // A silent slice only goes round again; any other negative code is an error of the link
        // and ends the wait at once.
        if (c != CommError::NoChar) return c;
    }
}

// Each character restarts the one-second window. This swallows the rest of a garbled block, whose
// data bytes could otherwise be taken for a block header or a control character.
void TXmodemEngine::DropUntilQuiet() {
    while (status_->resultCode == 0 && ReadByte(1000) >= 0) {
    }
}

// Returns nothing: a failed NAK shows only in the result code, which ReceiveBlock tests at the top
// of its loop.
void TXmodemEngine::Reject() {
    if (SendChar(NAK) != 0) Fail(XferResult::CantNak);
    WaitQuiet();
    CountError();
}

// ---- sender ----

void TXmodemEngine::FlushKeepingStart() {
    // A receiver started before us has already asked for the first block; its request sits in
    // the queue with whatever else came. Drop the rest but keep that request, rather than making
    // the receiver repeat it after its own time-out.
    pendingStart_ = -1;
    // Each character overwrites the verdict on the one before, so only the last counts: "x" then
    // "C" keeps the "C", while "C" then "x" leaves -1.
    for (int c; (c = link_.ReadChar(0)) >= 0;)
        pendingStart_ = (c == 'C' || c == NAK) ? c : -1;
}

bool TXmodemEngine::WaitStart() {
    for (;;) {
        // Failed rounds here go into the same errorCount that SendFile tests, so a slow start
        // leaves fewer attempts for the blocks.
        if (status_->errorCount >= kMaxErrors) {
            Fail(XferResult::Timeout);
            return false;
        }
        // A request saved by the flush is used once and then cleared; later rounds listen to the
        // line.
        int c = pendingStart_;
        pendingStart_ = -1;
        if (c < 0) c = WaitChar(responseTimeout_);
        if (status_->resultCode != 0) return false;
        int previous = lastChar_;
        if (c >= 0) lastChar_ = c;
        if (c == NAK) {
            // The fallback must come before the first SendBlock, since crcMode_ decides both how
            // the check is computed and how many bytes it takes in the frame.
            if (crcMode_) {
                Log("Falling back to checksum mode");
                UseChecksum();
            }
            return true;
        }
        if (c == 'C' && crcMode_) return true;
        if (c == CAN && previous == CAN) {
            Log("Remote end sent cancel code");
            Fail(XferResult::RemoteCancelled);
            return false;
        }
        // A lone CAN is not followed by a drop, so that the second CAN of a cancel can still be
        // read in the next round.
        if (c >= 0 && c != 'C' && c != 'G' && c != CAN) DropUntilQuiet();
        ++status_->errorCount;
    }
}

void TXmodemEngine::ReadNextBlock() {
    int length = 128;
    // A long block is used when more than 896 bytes remain, that is, more than seven short blocks
    // hold. With 904 bytes left, one 1024-byte block carries them with 120 bytes of padding; with
    // 896 left, seven blocks of 128 carry them with none.
    if (IsYmodem() && status_->fileSize > status_->byteCount &&
        status_->fileSize - status_->byteCount > 896)
        length = 1024;
    int n = ReadFileBlock(length);
    if (n <= 0) {
        // A zero length is the signal for the end of the data: SendFile then sends EOT instead of
        // a block, and WaitAck judges the answer accordingly.
        status_->blockLength = 0;
        return;
    }
    std::fill(buffer_.begin() + n, buffer_.begin() + length, 0);
    status_->blockLength = length;
    // The number byte is taken before the increment, so blockNumber already names the next block
    // while this one is sent and repeated. Block 256 travels as number 0.
    numberByte_ = static_cast<uint8_t>(status_->blockNumber % 256);
    ++status_->blockNumber;
    // Counts the bytes read, not the padding, because the next call works out from it how much of
    // the file remains.
    status_->byteCount += static_cast<uint32_t>(n);
}

// Any last character other than ACK, such as a start request or NAK, leads to the delay.
void TXmodemEngine::Turnaround() {
    if (lastChar_ == ACK && !waitAfterAck_) return;
    if (int r = link_.Delay(kTurnaroundMs); r < 0) Fail(r);
}

void TXmodemEngine::NoteLostReply() {
    if (waitAfterAck_) return;
    waitAfterAck_ = true;
    Log("Block not acknowledged: waiting %u ms before every block from now on",
        static_cast<unsigned>(kTurnaroundMs));
}

bool TXmodemEngine::SendBlock() {
    Turnaround();
    if (status_->resultCode != 0) return false;
    int length = status_->blockLength;
    // Number 0 alone does not mean a header, since data block 256 has it too; by then blockNumber
    // is 257, while for a header it is still 0.
    if (numberByte_ == 0 && IsYmodem() && status_->blockNumber <= 1)
        Log(buffer_[0] ? "Sending YMODEM startup block" : "Sending YMODEM termination block");
    else
        Log("Sending block %d", numberByte_);
    // The whole block goes to the port in one piece: header, data and check.
    frame_.resize(static_cast<size_t>(length) + 5);
    frame_[0] = length == 128 ? SOH : STX;
    frame_[1] = numberByte_;
    // The number and its complement add up to 255: block 5 is sent as 5 and 250, and the receiver
    // refuses a pair that does not.
    frame_[2] = static_cast<uint8_t>(255 - numberByte_);
    std::copy(buffer_.begin(), buffer_.begin() + length, frame_.begin() + 3);
    uint32_t check = check_->Compute(buffer_.data(), static_cast<size_t>(length));
    status_->checkValue = check;
    size_t n = static_cast<size_t>(length) + 3;
    if (crcMode_) {
        // The CRC goes high byte first. A 128-byte block makes a frame of 133 bytes with CRC and
        // 132 with the checksum, so n, not the size of frame_, is the length to send.
        frame_[n++] = static_cast<uint8_t>(check >> 8);
        frame_[n++] = static_cast<uint8_t>(check);
    } else {
        frame_[n++] = static_cast<uint8_t>(check);
    }
    if (SendBuffer(frame_.data(), static_cast<int>(n)) != 0) {
        Log("Error sending first character");
        Fail(XferResult::CantPutBuffer);
        return false;
    }
    return true;
}

bool TXmodemEngine::WaitAck() {
    // Lets the output queue empty first, so that the response time-out starts after the block has
    // been handed on and a slow line does not use it up.
    while (link_.OutQueue() != 0) {
        if (CheckAborted() || status_->resultCode != 0) return false;
        if (int r = link_.Idle(); r < 0) {
            Fail(r);
            return false;
        }
        link_.Port().WaitOutput(kPollSliceMs);
    }
    // The answer cannot be there the moment the block has left: wait for input before the
    // first look rather than asking an empty port.
    if (status_->resultCode == 0 && link_.Idle() == 0) link_.Port().WaitInput(kPollSliceMs);
    int c = WaitChar(responseTimeout_);
    // Recorded before the early returns because SendHeader must tell complete silence from a wrong
    // answer after this has returned false.
    silent_ = c == CommError::NoChar;
    if (status_->resultCode != 0) return false;
    int previous = lastChar_;
    if (c >= 0) lastChar_ = c;
    if (c == ACK) return true;
    if (c == NAK || c == CommError::NoChar) return false;
    if (c == CAN) {
        // With the length at zero the EOT is what was sent, and a CAN in reply is taken as the end
        // of the transfer, not as a refusal.
        if (status_->blockLength == 0) return true;
        if (previous == CAN) {
            Log("Remote end sent cancel code");
            Fail(XferResult::RemoteCancelled);
        }
        // A single CAN counts as a missing acknowledgement, so the block is sent again; a second
        // one in a row cancels.
        return false;
    }
    DropUntilQuiet();
    return false;
}

void TXmodemEngine::SendFile() {
    if (!Prepare()) return;
    status_->blockNumber = 1;
    if (!OpenTransferFile(true)) return;
    if (!WaitStart()) {
        Finish();
        return;
    }
    ReadNextBlock();
    // Nothing has been sent yet, so a first read that yields no data ends as a read error and no
    // EOT goes out.
    if (status_->blockLength == 0) {
        Fail(XferResult::FileRead);
        Finish();
        return;
    }
    for (;;) {
        bool sent;
        if (status_->blockLength != 0) {
            sent = SendBlock();
        } else {
            Log("File transmission complete");
            Turnaround();
            sent = status_->resultCode == 0 && SendChar(EOT) == 0;
            if (!sent) Fail(XferResult::EndOfTransfer);
        }
        if (!sent) break;
        if (WaitAck()) {
            status_->retryCount = 0;
            if (status_->blockLength == 0) {
                PeerClosed();
                break;
            }
            // The next block is read only after an ACK. On the retry path buffer_ and numberByte_
            // stay as they are, and SendBlock repeats the same block.
            ReadNextBlock();
            continue;
        }
        if (status_->resultCode != 0) break;
        NoteLostReply();
        ++status_->errorCount;
        if (status_->errorCount >= kMaxErrors) {
            Log("Exceeded maximum error count");
            Fail(XferResult::TooManyErrors);
            break;
        }
    }
    // Inside a YMODEM batch the receiver asks for the next header at once; the settle and
    // drain of Finish would swallow that request, so a file that went well is only closed.
    if (IsYmodem() && status_->resultCode == 0) {
        CloseFile(file_);
        file_ = nullptr;
        return;
    }
    Finish();
}

int TXmodemEngine::Send(const std::string& spec) {
    status_->Reset(TXferStatus::kSending);
    ResetCancel();
    // An earlier transfer may have fallen back to the checksum; each new one starts with CRC
    // again.
    if (!crcMode_) UseCrc();
    waitAfterAck_ = false;
    fileList_ = std::make_unique<TXferFileList>(spec, false);
    if (!fileList_->Next()) {
        Finish();
        Fail(XferResult::NoFilename);
        fileList_.reset();
        return status_->resultCode;
    }
    FlushKeepingStart();
    SendFile();
    fileList_.reset();
    return status_->resultCode;
}

// ---- receiver ----

bool TXmodemEngine::SendStartChar() {
    // Before block 2 the character also tells the sender which check to use; after that a NAK just
    // asks for the block again.
    uint8_t c = status_->blockNumber > 1 ? NAK : (crcMode_ ? 'C' : NAK);
    if (SendChar(c) != 0) {
        Fail(XferResult::CantNak);
        return false;
    }
    return true;
}

TXmodemEngine::RxBlock TXmodemEngine::ReceiveBlock() {
    for (;;) {
        if (status_->resultCode != 0) return RxBlock::Fail;
        // Rejected, duplicate and out-of-order blocks come back here through continue, so this
        // test bounds them; silent waits are bounded further down.
        if (status_->retryCount > 9) {
            Fail(XferResult::TooManyErrors);
            return RxBlock::Fail;
        }
        bool first = status_->blockNumber <= 1;
        int c = WaitChar(first ? kFirstBlockWaitMs : responseTimeout_);
        if (status_->resultCode != 0) return RxBlock::Fail;
        int previous = lastChar_;
        if (c >= 0) lastChar_ = c;
        int length = 0;
        if (c == SOH) length = 128;
        if (c == STX) length = 1024;
        if (c == EOT) return RxBlock::Eot;
        if (length == 0) {
            // A cancel is two CANs in a row: look at the next character before dropping input.
            if (c == CAN && previous != CAN) {
                c = ReadByte(1000);
                // The peeked character becomes lastChar_, so a CAN followed by something else does
                // not linger as half of a cancel.
                if (c >= 0) lastChar_ = c;
                previous = CAN;
            }
            if (c == CAN && previous == CAN) {
                Log("Remote end sent cancel code");
                Fail(XferResult::RemoteCancelled);
                return RxBlock::Fail;
            }
            if (status_->resultCode != 0) return RxBlock::Fail;
            if (c >= 0) DropUntilQuiet();
            CountError();
            // The third failed wait switches to the checksum, and the SendStartChar below then
            // asks with NAK instead of "C".
            if (status_->retryCount > 2 && first && crcMode_) UseChecksum();
            if (status_->retryCount > 9) {
                Fail(XferResult::Timeout);
                return RxBlock::Fail;
            }
            if (!SendStartChar()) return RxBlock::Fail;
            continue;
        }
        int number = ReadByte(1000);
        int complement = number >= 0 ? ReadByte(1000) : -1;
        if (status_->resultCode != 0) return RxBlock::Fail;
        if (number < 0 || complement < 0 || number != 255 - complement) {
            Reject();
            continue;
        }
        status_->blockNumberReceived = number;
        int got = 0;
        while (got < length) {
            // Takes what has already arrived in one go and waits for a single byte only when the
            // block is still short, so the time-out applies to a gap between bytes, not to the
            // whole block.
            got += link_.ReadAvailable(buffer_.data() + got, length - got);
            if (got >= length) break;
            int b = ReadByte(kDataByteWaitMs);
            if (b < 0) break;
            buffer_[static_cast<size_t>(got++)] = static_cast<uint8_t>(b);
        }
        if (status_->resultCode != 0) return RxBlock::Fail;
        if (got < length) {
            Reject();
            continue;
        }
        uint32_t received = 0;
        bool complete = true;
        for (int i = 0; i < (crcMode_ ? 2 : 1); ++i) {
            int b = ReadByte(1000);
            if (b < 0) {
                complete = false;
                break;
            }
            // Puts the check together high byte first: 0x12 then 0x34 gives 0x1234. In checksum
            // mode the single byte is the value.
            received = (received << 8) | static_cast<uint32_t>(b);
        }
        if (status_->resultCode != 0) return RxBlock::Fail;
        if (!complete) {
            Reject();
            continue;
        }
        int expected = status_->blockNumber % 256;
        if (number != expected) {
            // Adding 255 modulo 256 gives the previous number without going negative: while 256 is
            // awaited, expected is 0 and the duplicate is 255. It must be acknowledged, or a
            // sender that missed our ACK would keep repeating it.
            if (number == (status_->blockNumber + 255) % 256) {
                if (SendChar(ACK) != 0) {
                    Fail(XferResult::CantAck);
                    return RxBlock::Fail;
                }
                Log("Duplicate block %d", number);
                CountError();
            } else {
                if (SendChar(NAK) != 0) {
                    Fail(XferResult::CantNak);
                    return RxBlock::Fail;
                }
                Log("Bad block number waiting for number %d", expected);
                CountError();
            }
            continue;
        }
        uint32_t computed = check_->Compute(buffer_.data(), static_cast<size_t>(length));
        status_->checkValue = computed;
        if (computed != received) {
            if (SendChar(NAK) != 0) {
                Fail(XferResult::CantNak);
                return RxBlock::Fail;
            }
            Log("Bad checksum value on block number %d", number);
            CountError();
            continue;
        }
        Log("Read %d byte block %d", length, number);
        ++status_->blockNumber;
        // Cuts the padding off the last block: with a size of 1000 and 896 bytes stored, a
        // 128-byte block counts as 104. Taking the minimum keeps the unsigned subtraction from
        // wrapping, and a block wholly past the end gets length 0.
        if (IsYmodem() && status_->fileSize > 0 &&
            status_->byteCount + static_cast<uint32_t>(length) > status_->fileSize)
            length = static_cast<int>(status_->fileSize -
                                      std::min(status_->fileSize, status_->byteCount));
        status_->blockLength = length;
        return RxBlock::Good;
    }
}

void TXmodemEngine::ReceiveFile(bool remoteName) {
    status_->blockNumber = 1;
    if (!OpenTransferFile(false, remoteName)) return;
    if (!SendStartChar()) {
        Finish();
        return;
    }
    for (;;) {
        RxBlock r = ReceiveBlock();
        if (r == RxBlock::Fail) break;
        if (r == RxBlock::Eot) {
            if (SendChar(ACK) != 0) {
                Fail(XferResult::CantAck);
                break;
            }
            Log("End of file, cleaning up");
            PeerClosed();
            break;
        }
        // The write comes before the ACK because the sender moves on once it is acknowledged and
        // will not send this block again.
        if (!WriteFileBlock(status_->blockLength)) {
            Fail(XferResult::FileWrite);
            break;
        }
        status_->byteCount += static_cast<uint32_t>(status_->blockLength);
        if (SendChar(ACK) != 0) {
            Fail(XferResult::CantAck);
            break;
        }
        status_->retryCount = 0;
    }
    Finish();
}

int TXmodemEngine::Receive(const char* name) {
    status_->Reset(TXferStatus::kReceiving);
    ResetCancel();
    status_->fileName = name ? name : "";
    if (!crcMode_) UseCrc();
    // Drops old input before the first request goes out, so that it is not read as the answer.
    link_.FlushInput(0);
    if (Prepare()) ReceiveFile(false);
    return status_->resultCode;
}

}  // namespace tarnel
