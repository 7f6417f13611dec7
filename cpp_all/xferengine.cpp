/*
 * Moves bytes between an open file and the line, and brings a transfer to one orderly end.
 * OpenTransferFile leaves an open stream in file_; the block and byte methods pass data between it
 * and memory, while SendChar and SendBuffer push bytes to the port and poll for a user stop as
 * they wait. Outcomes meet in status_->resultCode: Fail keeps the first code, and CheckAborted
 * turns a stop request into a code and a call of Finish. Finish itself sends through SendBuffer,
 * which calls CheckAborted again, so finishing_ breaks that circle.
 */
#include "cpp_all/xferengine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>

#include "cpp_all/commerror.h"
#include "cpp_all/commlink.h"
#include "cpp_all/receivearea.h"
#include "cpp_all/receivedfiletime.h"
#include "cpp_all/xferresult.h"
#include "platform/eventloop.h"

namespace tarnel {
namespace {

constexpr uint8_t CAN = 0x18, BS = 0x08;

}  // namespace

TXferEngine::TXferEngine(TCommLink& link, TXferStatus* status, size_t bufferSize)
    : link_(link), status_(status) {
    // After this step status_ is never null, and the other methods use it without a check.
    if (!status_) {
        ownStatus_ = std::make_unique<TXferStatus>();
        status_ = ownStatus_.get();
    }
    buffer_.resize(bufferSize);
}

TXferEngine::~TXferEngine() {
    if (file_) std::fclose(file_);
}

FILE* TXferEngine::OpenFile(const std::string& name, const char* mode) {
    if (mode[0] != 'w') return std::fopen(name.c_str(), mode);
    // A received file never follows a symbolic link planted under its name, and replaces an
    // existing file only when asked to.
    int fd =
        ::open(name.c_str(),
               O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (replace_ ? O_TRUNC : O_EXCL), 0666);
    if (fd < 0) {
        if (errno == EEXIST) Log("%s exists: not replaced", name.c_str());
        return nullptr;
    }
    FILE* f = ::fdopen(fd, mode);
    // A failed fdopen does not take over the descriptor, so it must be closed here or it would
    // leak.
    if (!f) ::close(fd);
    return f;
}

void TXferEngine::CloseFile(FILE* f) {
    if (!f) return;
    // The normaliser's state belongs to file_, so another stream must not use it up. The last line
    // feed has to go out before the stream closes.
    if (Converting() && f == file_ && normaliser_.Finish()) std::fputc('\n', f);
    std::fclose(f);
}

bool TXferEngine::WriteConverted(const uint8_t* bytes, size_t n) {
    if (!file_) return false;
    if (!Converting()) return std::fwrite(bytes, 1, n, file_) == n;
    work_.clear();
    // Making every line end CR LF can at most double the data: 512 bytes that are all LF need
    // 1024. clear() keeps the capacity, so later blocks of the same size allocate nothing.
    if (work_.capacity() < 2 * n) work_.reserve(2 * n);
    normaliser_.Convert(bytes, n, work_);
    return std::fwrite(work_.data(), 1, work_.size(), file_) == work_.size();
}

int TXferEngine::WriteFileBlock(int n) {
    // A count beyond the buffer is refused, not clipped as in ReadFileBlock, because clipping
    // would lose received data unnoticed.
    if (n < 0 || static_cast<size_t>(n) > buffer_.size()) return 0;
    return WriteConverted(buffer_.data(), static_cast<size_t>(n)) ? 1 : 0;
}

int TXferEngine::ReadFileBlock(int n) {
    if (!file_ || n <= 0) return 0;
    n = std::min<int>(n, static_cast<int>(buffer_.size()));
    return static_cast<int>(std::fread(buffer_.data(), 1, static_cast<size_t>(n), file_));
}

int TXferEngine::WriteFileByte(int c) {
    uint8_t b = static_cast<uint8_t>(c);
    return WriteConverted(&b, 1) ? 1 : 0;
}

int TXferEngine::ReadFileByte(int& c) {
    if (!file_) return 0;
    int r = std::fgetc(file_);
    if (r == EOF) return 0;
    c = r;
    return 1;
}

int TXferEngine::NextFile() {
    return 1;
}

int TXferEngine::Prepare() {
    if (!buffer_.empty()) return 1;
    Log("Failed to allocate XFER buffer(s)");
    status_->resultCode = XferResult::NoMemory;
    Finish();
    return 0;
}

void TXferEngine::Log(const char* format, ...) {
    if (!status_->Logging()) return;
    // A longer line is cut to 511 characters plus the terminator.
    char line[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    status_->Log(line);
}

void TXferEngine::Fail(int code) {
    // The first cause wins: if -924 is already set, a later -902 that follows from it does not
    // replace it.
    if (status_->resultCode == 0) status_->resultCode = code;
}

bool TXferEngine::CheckAborted() {
    status_->Report(status_->resultCode);
    // A false answer does not mean that all is well: a failure already in place also gives false,
    // so loops must look at the result code or their own error answers too.
    if (status_->resultCode < 0 || finishing_) return false;
    int code = status_->CheckAbort();
    if (code == 0) return false;
    // The code must be set before Finish runs, since Finish decides by it whether to send the
    // cancel sequence.
    status_->resultCode = code;
    Log("Transfer aborted...");
    Finish();
    return true;
}

int TXferEngine::ReadByte(uint32_t ms) {
    int c = link_.ReadChar(ms);
    // A time-out is an ordinary answer that the caller may retry, so it leaves the result code
    // alone.
    if (c < 0 && c != CommError::NoChar) Fail(c);
    return c;
}

int TXferEngine::SendChar(uint8_t c) {
    IClock& clock = link_.Clock();
    uint32_t start = clock.TickCount();
    uint32_t nextNote = 25;
    for (;;) {
        int rc = link_.WriteChar(c);
        if (rc == 0) return 0;
        if (rc == CommError::Failed) {
            // The line has gone (the port hung up): waiting would not bring it back.
            Log("Line lost sending a character");
            Fail(XferResult::CantPutChar);
            return XferResult::CantPutChar;
        }
        uint32_t elapsed = TicksElapsed(start, clock.TickCount());
        if (rc == CommError::QueueFull && elapsed >= kSendCharLimitMs) {
            Log("Timeout error sending buffer");
            Fail(XferResult::CantPutChar);
            return XferResult::CantPutChar;
        }
        if (CheckAborted()) return status_->resultCode;
        if (int r = link_.Idle(); r < 0) return r;
        // Elapsed time can pass the limit when the port answers something other than QueueFull;
        // without the clamp the unsigned subtraction would wrap. After 5000 ms this gives 25,
        // which logs the first note and moves nextNote to 20.
        uint32_t left = (kSendCharLimitMs - std::min(elapsed, kSendCharLimitMs)) / 1000;
        if (left <= nextNote && nextNote > 0) {
            Log("%d sec left to WriteChar", static_cast<int>(nextNote));
            nextNote = nextNote >= 5 ? nextNote - 5 : 0;
        }
        link_.Port().WaitOutput(kPollSliceMs);
    }
}

int TXferEngine::SendBuffer(const uint8_t* bytes, int n) {
    // A cancelled transfer puts nothing more on the line. Finish therefore has to clear the result
    // code for a moment to send its cancel sequence.
    if (status_->resultCode == XferResult::UserCancelled ||
        status_->resultCode == CommError::Cancelled)
        return XferResult::UserCancelled;
    IClock& clock = link_.Clock();
    uint32_t start = clock.TickCount();
    uint32_t nextNote = 55;
    int sent = 0;
    for (;;) {
        // The port may take only a part: if 600 of 1024 bytes go, the next pass offers the 424
        // bytes from offset 600.
        int taken = sent < n ? link_.Write(bytes + sent, n - sent) : 0;
        sent += taken;
        if (sent >= n) return 0;
        if (taken == 0 && link_.Port().LastError() == CommError::Failed) {
            Log("Line lost sending a buffer");
            Fail(XferResult::CantPutBuffer);
            return XferResult::CantPutBuffer;
        }
        uint32_t elapsed = TicksElapsed(start, clock.TickCount());
        // The time runs from the start of the call, and the limit ends it only on a pass in which
        // the port took nothing.
        if (taken == 0 && elapsed >= kSendBufferLimitMs) {
            Log("Timeout error sending buffer");
            Fail(XferResult::CantPutBuffer);
            return XferResult::CantPutBuffer;
        }
        // The answer is -901 whatever code CheckAbort gave; SendChar returns the stored code
        // instead.
        if (CheckAborted()) return XferResult::UserCancelled;
        if (int r = link_.Idle(); r < 0) return r;
        uint32_t left = (kSendBufferLimitMs - std::min(elapsed, kSendBufferLimitMs)) / 1000;
        if (left <= nextNote && nextNote > 0) {
            Log("%d sec to complete WriteBuffer", static_cast<int>(nextNote));
            nextNote = nextNote >= 5 ? nextNote - 5 : 0;
        }
        link_.Port().WaitOutput(kPollSliceMs);
    }
}

std::string TXferEngine::StripPath(std::string_view name) {
    // A backslash takes precedence over a colon, and a slash does not count: "C:F.TXT" gives
    // "F.TXT", but "a/b" stays whole.
    size_t p = name.rfind('\\');
    if (p == std::string_view::npos) p = name.rfind(':');
    return std::string(p == std::string_view::npos ? name : name.substr(p + 1));
}

std::string TXferEngine::LastComponent(std::string_view name) {
    // The rightmost separator of any kind counts. A name that ends in one, such as "dir/", gives
    // an empty string, just as ".." does.
    size_t p = name.find_last_of("\\/:");
    std::string_view last = p == std::string_view::npos ? name : name.substr(p + 1);
    if (last == "." || last == "..") return {};
    return std::string(last);
}

FILE* TXferEngine::OpenOffered(const TReceiveOffer& offer, bool resume, uint32_t& resumeAt) {
    resumeAt = 0;
    status_->fileName = LastComponent(offer.name);
    // Cleared before anything can fail, so that FileArrived cannot put a new time on the file of
    // an earlier offer.
    receivedPath_.clear();
    if (area_) {
        FILE* f = area_->Begin(offer, resume, resumeAt);
        if (f) Log("Receiving %s as %s", status_->fileName.c_str(), area_->Current().c_str());
        return f;
    }
    if (status_->fileName.empty()) return nullptr;
    receivedPath_ = status_->fileName;
    return OpenFile(receivedPath_, "wb");
}

void TXferEngine::FileArrived(int64_t senderTime) {
    if (area_) {
        if (!area_->Complete()) Log("Could not mark the received file complete");
        return;
    }
    if (senderTime > 0 && !receivedPath_.empty())
        SetReceivedFileTime(receivedPath_, static_cast<time_t>(senderTime));
}

bool TXferEngine::OpenTransferFile(bool sending, bool remoteName) {
    status_->byteCount = 0;
    std::string path;
    const char* mode;
    if (sending) {
        const TXferFileEntry* e = fileList_ ? fileList_->Current() : nullptr;
        if (e) {
            status_->fileName = e->path;
            path = e->path;
        } else {
            path = status_->fileName;
        }
        mode = "rb";
    } else {
        path = remoteName ? LastComponent(status_->fileName) : status_->fileName;
        Log("Opening file %s", path.c_str());
        mode = "wb";
    }
    // The old file is closed before the normaliser is reset below, because CloseFile still needs
    // its state.
    if (file_) CloseFile(file_);
    if (!sending && remoteName) {
        TReceiveOffer offer;
        offer.name = status_->fileName;
        offer.size = status_->fileSize;
        // A size of 0 is passed on as unknown, and a time of 0 or less as -1.
        offer.haveSize = status_->fileSize > 0;
        offer.time = status_->fileTime > 0 ? status_->fileTime : -1;
        uint32_t resumeAt = 0;
        file_ = OpenOffered(offer, false, resumeAt);
    } else {
        file_ = path.empty() ? nullptr : OpenFile(path, mode);
    }
    if (!file_) {
        Fail(XferResult::FileOpen);
        Log("Failed to open file");
        Finish();
        return false;
    }
    normaliser_.Reset();
    ++status_->files;
    if (sending && fileList_ && fileList_->Current())
        status_->fileSize = fileList_->Current()->size;
    // A stop requested during the opening is caught here; Finish has then already closed the new
    // file.
    return !CheckAborted();
}

void TXferEngine::Finish() {
    if (finishing_) return;
    finishing_ = true;
    // Show the outcome now: after a failure no abort check may come again.
    status_->Report(status_->resultCode);
    if (file_) {
        CloseFile(file_);
        file_ = nullptr;
    }
    if (status_->resultCode != 0 && SendsCancelSequence() && !cancelSent_) {
        cancelSent_ = true;
        // Ten CAN bytes tell the remote to stop; the ten backspaces rub them out if they land on a
        // command line instead.
        uint8_t seq[20];
        std::fill(seq, seq + 10, CAN);
        std::fill(seq + 10, seq + 20, BS);
        // The remote must hear the cancel even though the transfer already failed.
        int saved = status_->resultCode;
        // SendBuffer refuses to send while the result is a cancel. Restoring the saved code
        // afterwards also drops any code set by a failed cancel, so the original cause remains.
        status_->resultCode = 0;
        SendBuffer(seq, sizeof seq);
        status_->resultCode = saved;
    }
    if (status_->resultCode == 0 && peerClosed_ && endAtOnce_) {
        // Nothing more is coming: only our last answer must still reach the line.
        if (int r = link_.Drain(kSettleMs); r < 0) Fail(r);
        peerClosed_ = false;
        finishing_ = false;
        return;
    }
    peerClosed_ = false;
    link_.Delay(kSettleMs);
    // A remote that goes on sending (a sender that ignores the cancel) must not hold the line
    // for the rest of its file: the discarding stops after kDrainLimitMs.
    IClock& clock = link_.Clock();
    uint32_t start = clock.TickCount();
    // Ends at the first 55 ms without a character, or once 3000 ms have gone by.
    while (link_.ReadChar(kDrainPollMs) >= 0 &&
           TicksElapsed(start, clock.TickCount()) < kDrainLimitMs) {
    }
    finishing_ = false;
}

bool TXferEngine::WaitQuiet() {
    link_.FlushInput(0);
    for (;;) {
        if (CheckAborted()) return false;
        int c = link_.ReadChar(1000);
        // Each character starts a new wait of one second, so a remote that keeps sending holds
        // this loop until an abort or a read error.
        if (c == CommError::NoChar || c == 0) return true;
        if (c < 0) {
            Fail(c);
            return false;
        }
    }
}

}  // namespace tarnel
