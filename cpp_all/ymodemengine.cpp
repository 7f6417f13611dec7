/*
 * Sends or receives a batch of files by YMODEM, wrapping the XMODEM file transfer in a header
 * exchange. For each file, Send waits for a start request, builds block 0 in buffer_, has it
 * acknowledged and hands over to SendFile, which waits for a second start request before the data;
 * a block 0 left all zero closes the batch. Receive mirrors this: it asks for block 0, parses it
 * and lets ReceiveFile ask again for the contents. The size placed in status_ between the two
 * steps steers the block lengths when sending and the cutting of padding when receiving.
 */
#include "cpp_all/ymodemengine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpp_all/commlink.h"
#include "cpp_all/xferresult.h"

namespace tarnel {
namespace {

constexpr uint8_t EOT = 0x04, ACK = 0x06;
constexpr uint32_t kBetweenFilesMs = 1000;

}  // namespace

TYmodemEngine::TYmodemEngine(TCommLink& link, TXferStatus* status) : TXmodemEngine(link, status) {
    status_->protocolType = Protocol::Ymodem;
}

// For "a.txt", a zero byte and "1000 144 0" this gives size 1000 and time 100, since 144 is octal.
// Without a zero byte the whole block is the name, and size and time stay unknown.
void TYmodemEngine::ParseHeader(const uint8_t* data, size_t n, std::string& name, uint32_t& size,
                                int32_t& time) {
    const uint8_t* end = data + n;
    const uint8_t* z = std::find(data, end, 0);
    name.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(z - data));
    size = 0;
    time = -1;
    if (z == end) return;
    // The copy gives strtoll and strtoull a terminated string even when no second zero byte
    // follows in the block.
    std::string rest(reinterpret_cast<const char*>(z + 1),
                     static_cast<size_t>(std::find(z + 1, end, 0) - (z + 1)));
    const char* p = rest.c_str();
    char* after = nullptr;
    // The conversions set errno on overflow but do not clear it, so an old value would make a good
    // number look bad.
    errno = 0;
    long long s = std::strtoll(p, &after, 10);
    if (after == p) return;
    if (errno == 0 && s > 0 && s <= 0xFFFFFFFFll) size = static_cast<uint32_t>(s);
    // A size out of range is left at 0, yet parsing goes on behind its digits, so the time is
    // still read.
    p = after;
    errno = 0;
    unsigned long long t = std::strtoull(p, &after, 8);
    if (after != p && errno == 0 && t <= 0x7FFFFFFFull) time = static_cast<int32_t>(t);
}

bool TYmodemEngine::SendHeader() {
    // An empty name marks the block that ends the batch. Repeats need no rebuilding, because
    // SendBlock only reads buffer_.
    bool termination = buffer_[0] == 0;
    for (int tries = 0;;) {
        if (SendBlock() && WaitAck()) {
            status_->retryCount = 0;
            if (termination) PeerClosed();
            return true;
        }
        if (status_->resultCode != 0) return false;
        // A receiver that took the end of the batch and left at once (rb does) may have lost its
        // answer on the way: every file was acknowledged, so silence here is no failure.
        if (termination && silent_) {
            Log("No answer to the end of the batch; every file was acknowledged");
            return true;
        }
        ++status_->errorCount;
        // The header has its own count of attempts, as errorCount may already hold rounds spent in
        // WaitStart.
        if (++tries >= kMaxErrors) {
            Fail(XferResult::TooManyErrors);
            return false;
        }
    }
}

int TYmodemEngine::Send(const std::string& spec) {
    status_->Reset(TXferStatus::kSending);
    ResetCancel();
    // A fallback to the checksum made during the batch stays in force for its later files.
    if (!crcMode_) UseCrc();
    waitAfterAck_ = false;
    if (useFileList_) {
        fileList_ = std::make_unique<TXferFileList>(spec, recurse_);
        if (fileList_->Count() == 0) {
            Finish();
            Fail(XferResult::NoFilename);
            fileList_.reset();
            return status_->resultCode;
        }
    } else {
        status_->fileName = spec;
    }
    // Flushes once, before the loop: between files the queue may already hold the receiver's
    // request for the next header.
    FlushKeepingStart();
    bool first = true;
    for (;;) {
        if (!Prepare()) break;
        // The header does not pass through ReadNextBlock, so number, length and number byte are
        // set by hand for SendBlock.
        status_->blockNumber = 0;
        status_->blockLength = 128;
        status_->errorCount = 0;
        numberByte_ = 0;
        // Wipes the data of the previous file. If no file follows, the block stays all zero and so
        // becomes the end of the batch.
        std::fill(buffer_.begin(), buffer_.begin() + 128, 0);
        if (!WaitStart()) break;
        bool more = false;
        std::string name;
        uint32_t size = 0, time = 0;
        if (useFileList_) {
            if (const TXferFileEntry* e = fileList_->Next()) {
                more = true;
                status_->fileName = e->path;
                name = e->path;
                size = e->size;
                time = e->time;
            }
        } else if (first || NextFile() == 0) {
            more = true;
            name = status_->fileName;
            size = status_->fileSize;
        }
        first = false;
        if (more) {
            if (stripPath_) {
                name = LastComponent(StripPath(name));
                Log("Stripped name: %s", name.c_str());
            }
            // The %c with value 0 writes the zero byte between the name and the numbers.
            std::snprintf(reinterpret_cast<char*>(buffer_.data()), 128, "%s%c%lu %lo 0",
                          name.c_str(), 0, static_cast<unsigned long>(size),
                          static_cast<unsigned long>(time));
            // Must be set before SendFile, where ReadNextBlock compares it with byteCount to
            // choose the block length.
            status_->fileSize = size;
            status_->fileTime = static_cast<int32_t>(time);
        }
        if (!SendHeader()) {
            Fail(XferResult::TooManyErrors);
            break;
        }
        if (!more) break;
        status_->byteCount = 0;
        SendFile();
        if (status_->resultCode != 0) break;
    }
    Finish();
    fileList_.reset();
    return status_->resultCode;
}

int TYmodemEngine::Receive(const char*) {
    status_->Reset(TXferStatus::kReceiving);
    ResetCancel();
    if (!crcMode_) UseCrc();
    link_.FlushInput(0);
    for (;;) {
        // Clears the previous file's size, or ReceiveBlock could cut the header block to it and
        // ParseHeader would see only a part.
        status_->fileSize = 0;
        if (!Prepare()) break;
        // Makes ReceiveBlock expect number 0 and apply the first-block rules: the shorter wait and
        // the fallback to the checksum.
        status_->blockNumber = 0;
        if (!SendStartChar()) break;
        RxBlock r = ReceiveBlock();
        if (r == RxBlock::Eot) {
            // The sender repeats the EOT of the previous file when our ACK was lost.
            if (SendChar(ACK) != 0) {
                Fail(XferResult::CantAck);
                break;
            }
            CountError();
            continue;
        }
        if (r != RxBlock::Good) break;
        if (SendChar(ACK) != 0) {
            Fail(XferResult::CantAck);
            break;
        }
        std::string name;
        uint32_t size;
        int32_t time;
        ParseHeader(buffer_.data(), static_cast<size_t>(status_->blockLength), name, size, time);
        // The end of the batch has already been acknowledged above, so the sender is not left
        // waiting.
        if (name.empty()) {
            PeerClosed();
            break;
        }
        status_->fileName = name;
        status_->fileSize = size;
        status_->fileTime = time;
        Log("Stripped name: %s", LastComponent(name).c_str());
        // Sends a second start request, as the sender waits for one between the header and the
        // data.
        ReceiveFile(true);
        if (status_->resultCode == 0) FileArrived(-1);
        if (int rc = link_.Delay(kBetweenFilesMs); rc < 0) Fail(rc);
        if (status_->resultCode != 0) break;
    }
    Finish();
    return status_->resultCode;
}

}  // namespace tarnel
