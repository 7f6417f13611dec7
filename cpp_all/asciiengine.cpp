/*
 * Types files to the line and captures text from it, with no framing, check values or retries.
 * Send walks the file list in SendSide, which alternates between ReadChunk, writing byte by byte
 * and TakeEcho; DrainAfterSend then runs whatever the outcome. Receive writes the lead-in, then
 * alternates between WaitData and reading the queue empty. The steps share status_->resultCode,
 * and callers of a void step such as TakeEcho must look there to learn whether to stop.
 */
#include "cpp_all/asciiengine.h"

#include "cpp_all/commerror.h"
#include "cpp_all/commlink.h"
#include "cpp_all/xferresult.h"
#include "platform/eventloop.h"

namespace tarnel {
namespace {

constexpr size_t kBufferSize = 1024;
constexpr uint32_t kAbortCheckBytes = 256;

}  // namespace

TAsciiEngine::TAsciiEngine(TCommLink& link, TXferStatus* status, uint32_t lineDelayMs)
    : TXferEngine(link, status, kBufferSize), lineDelayMs_(lineDelayMs) {
    status_->protocolType = Protocol::Ascii;
    status_->checkType = TXferStatus::kCheckUnknown;
}

// Answers 0 only when the file has nothing more to give, since a CR is counted before it ends the
// chunk. An LF after a CR opens the next chunk: ab CR LF cd goes out as ab CR, then LF cd.
int TAsciiEngine::ReadChunk() {
    int n = 0;
    int c;
    while (n < kChunk && ReadFileByte(c)) {
        buffer_[static_cast<size_t>(n++)] = static_cast<uint8_t>(c);
        ++status_->byteCount;
        if (c == '\r') break;
    }
    status_->blockLength = n;
    return n;
}

void TAsciiEngine::TakeEcho() {
    if (CheckAborted()) return;
    for (int c; (c = link_.ReadChar(0)) >= 0;)
        status_->Echo(c);
}

void TAsciiEngine::SendSide() {
    if (!Prepare()) return;
    if (!fileList_->Next()) {
        Finish();
        Fail(XferResult::NoFilename);
        return;
    }
    if (!OpenTransferFile(true)) return;
    for (;;) {
        if (ReadChunk() == 0) {
            CloseFile(file_);
            file_ = nullptr;
            // An empty file comes here on its first read. A next file that cannot be opened ends
            // the batch just as the end of the list does.
            if (!fileList_->Next() || !OpenTransferFile(true)) {
                Finish();
                return;
            }
            continue;
        }
        for (int i = 0; i < status_->blockLength; ++i) {
            for (;;) {
                int rc = link_.WriteChar(buffer_[static_cast<size_t>(i)]);
                if (rc == 0) break;
                // Only a full queue is waited out, and the same byte is then offered again. Echo
                // is taken in meanwhile so that input does not pile up while output is blocked.
                if (rc != CommError::QueueFull) {
                    Fail(XferResult::CantPutChar);
                    Finish();
                    return;
                }
                TakeEcho();
                if (status_->resultCode != 0) return;
                link_.Port().WaitOutput(kPollSliceMs);
            }
        }
        TakeEcho();
        if (status_->resultCode != 0) return;
        IClock& clock = link_.Clock();
        uint32_t start = clock.TickCount();
        for (;;) {
            uint32_t elapsed = TicksElapsed(start, clock.TickCount());
            if (elapsed >= lineDelayMs_) break;
            if (CheckAborted()) return;
            if (int r = link_.Idle(); r < 0) {
                Fail(r);
                Finish();
                return;
            }
            // elapsed is below the delay here, so the unsigned subtraction cannot wrap: 190 ms
            // into a delay of 200, the sleep is at most 10 ms.
            link_.Port().Sleep(std::min(kPollSliceMs, lineDelayMs_ - elapsed));
        }
        if (CheckAborted()) return;
    }
}

// The result code is saved first and put back last, so the status ends with the transfer's own
// outcome. The direction reads as receiving only while leftover input is being discarded.
void TAsciiEngine::DrainAfterSend() {
    int result = status_->resultCode;
    status_->byteCount = 0;
    status_->fileDone = true;
    status_->Report(result);
    link_.Drain(kSendDrainQuietMs);
    status_->direction = TXferStatus::kReceiving;
    IClock& clock = link_.Clock();
    uint32_t quietSince = clock.TickCount();
    for (;;) {
        if (link_.InQueue() != 0) {
            link_.FlushInput(0);
            // Every arrival restarts the quiet period: bytes seen 1500 ms in move the earliest end
            // to 3500 ms.
            quietSince = clock.TickCount();
        }
        uint32_t elapsed = TicksElapsed(quietSince, clock.TickCount());
        if (elapsed >= kSendDrainQuietMs) break;
        if (link_.Idle() < 0) break;
        link_.Port().WaitInput(std::min(kPollSliceMs, kSendDrainQuietMs - elapsed));
    }
    status_->direction = TXferStatus::kSending;
    status_->resultCode = result;
}

int TAsciiEngine::Send(const std::string& spec) {
    status_->Reset(TXferStatus::kSending);
    fileList_ = std::make_unique<TXferFileList>(spec, recurse_);
    SendSide();
    fileList_.reset();
    int result = status_->resultCode;
    DrainAfterSend();
    return result;
}

// Each call starts its own timer, so quietMs_ limits one gap in the text and not the whole
// capture. On false, the result code is already set or the abort already noticed, and the caller
// only has to leave.
bool TAsciiEngine::WaitData() {
    IClock& clock = link_.Clock();
    uint32_t start = clock.TickCount();
    while (link_.InQueue() == 0) {
        if (CheckAborted()) return false;
        if (int r = link_.Idle(); r < 0) {
            Fail(r);
            Finish();
            return false;
        }
        uint32_t elapsed = TicksElapsed(start, clock.TickCount());
        if (elapsed >= quietMs_) {
            Fail(XferResult::Timeout);
            Finish();
            return false;
        }
        link_.Port().WaitInput(std::min(kPollSliceMs, quietMs_ - elapsed));
    }
    return true;
}

int TAsciiEngine::Receive(const char* name) {
    quietMs_ = kReceiveQuietMs;
    status_->Reset(TXferStatus::kReceiving);
    status_->fileName = name ? name : "";
    if (!Prepare() || !OpenTransferFile(false)) return status_->resultCode;

    size_t skip = 0;
    // The cast keeps bytes above 127 from turning negative where char is signed and being skipped
    // as blanks.
    while (skip < leadIn_.size() && static_cast<uint8_t>(leadIn_[skip]) <= 32)
        ++skip;
    // A lead-in of nothing but blanks leaves this false, so the skipping carries on into the bytes
    // from the line.
    bool started = skip < leadIn_.size();
    for (size_t i = skip; i < leadIn_.size(); ++i) {
        if (!WriteFileByte(static_cast<uint8_t>(leadIn_[i]))) {
            Fail(XferResult::FileWrite);
            Finish();
            return status_->resultCode;
        }
        ++status_->byteCount;
    }
    uint32_t sinceCheck = 0;
    while (WaitData()) {
        for (int c; (c = link_.ReadChar(0)) != CommError::NoChar;) {
            if (c < 0) {
                Fail(XferResult::CantGetChar);
                Finish();
                return status_->resultCode;
            }
            if (!started) {
                if (c <= 32) continue;
                started = true;
            }
            status_->Echo(c);
            ++status_->byteCount;
            // WaitData looks for an abort only while the queue is empty, so a steady stream needs
            // this check of its own.
            if (++sinceCheck >= kAbortCheckBytes) {
                sinceCheck = 0;
                if (CheckAborted()) return status_->resultCode;
            }
            // A stripped LF has already been echoed and counted, so byteCount can exceed the size
            // of the file written.
            if (stripLf_ && c == '\n') continue;
            if (!WriteFileByte(c)) {
                Fail(XferResult::FileWrite);
                Finish();
                return status_->resultCode;
            }
        }
    }
    // WaitData reports the quiet line as a timeout, which is how a capture normally ends, even one
    // that received nothing.
    if (status_->resultCode == XferResult::Timeout) {
        status_->resultCode = 0;
        return 0;
    }
    return status_->resultCode;
}

}  // namespace tarnel
