// TXferEngine: the base of every file-transfer protocol engine.
//
// An engine moves files over a TCommLink (not owned) and reports to a TXferStatus (owned only
// when the engine made its own). It provides what all protocols share: the file operations, the
// write-with-time-out primitives SendChar and SendBuffer, the abort check that every wait loop
// calls, WaitQuiet, opening the transfer file (names from the remote side reduced to their last
// component), and Finish, the clean-up after every transfer (close the file, send the cancel
// sequence after a failure where the protocol has one, let the line settle for a second).
//
// Received files can be written with every line end made CR LF (SetNormaliseLineEnds); the
// program does this for text, `tarnel receive --binary` does not.
//
// Where a received file goes: a name we chose (XMODEM, ASCII) is opened as given; a name the
// sender chose is reduced to its last component in the current directory, or, with a receive
// area (SetReceiveArea, what a call uses), never used on disk at all: the file goes into the
// area, which holds it as it came (line ends are made CR LF when it is moved out). Either way a
// link is never followed, and an existing file is never replaced unless SetReplaceExisting.
//
// Contract of a protocol engine: Send and Receive reset the status, run the whole transfer and
// answer the status object's result code; every wait loop calls CheckAborted; every failure
// sets a result code and runs Finish.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cpp_all/lineendnormaliser.h"
#include "cpp_all/xferfilelist.h"
#include "cpp_all/xferstatus.h"

namespace tarnel {

class TCommLink;
class TReceiveArea;
struct TReceiveOffer;

class TXferEngine {
  public:
    // Timing of the shared primitives (milliseconds).
    static constexpr uint32_t kSendCharLimitMs = 30000;
    static constexpr uint32_t kSendBufferLimitMs = 60000;
    static constexpr uint32_t kSettleMs = 1000;
    static constexpr uint32_t kDrainPollMs = 55;
    static constexpr uint32_t kDrainLimitMs = 3000;

    // `status` may be null: the engine then makes and owns a plain TXferStatus.
    TXferEngine(TCommLink& link, TXferStatus* status, size_t bufferSize);
    virtual ~TXferEngine();
    TXferEngine(const TXferEngine&) = delete;
    TXferEngine& operator=(const TXferEngine&) = delete;

    virtual int Send(const std::string& spec) = 0;
    // `name` is the file to write (protocols that carry names ignore it); may be null.
    virtual int Receive(const char* name) = 0;

    virtual FILE* OpenFile(const std::string& name, const char* mode);
    virtual void CloseFile(FILE* f);
    // Writes the first n bytes of the data buffer: 1 on success, 0 on failure.
    virtual int WriteFileBlock(int n);
    // Reads up to n bytes into the data buffer; answers the count (0 at the end or on error).
    virtual int ReadFileBlock(int n);
    virtual int WriteFileByte(int c);
    virtual int ReadFileByte(int& c);
    // Non-zero: no further file. A caller feeding names one by one puts the next name into the
    // status object and answers 0.
    virtual int NextFile();
    // 1 when the data buffer exists; else logs, sets -920, runs Finish and answers 0.
    virtual int Prepare();

    // Formats a log line and hands it to the status object.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Reports progress; answers true (after setting the result, logging and Finish) when the
    // user asked to stop. A negative result already in place answers false.
    bool CheckAborted();
    // Writes one byte, retrying while the port's queue is full: 0, -924 after 30 s, the abort
    // code, or Idle's negative answer.
    int SendChar(uint8_t c);
    // Writes n bytes, retrying while the queue is full: 0, -925 when 60 s pass without
    // progress, -901 when aborted, or Idle's negative answer.
    int SendBuffer(const uint8_t* bytes, int n);
    // Opens the file of the transfer: sending, the current entry of the file list (or the
    // status file name); receiving, the status file name ("wb"), reduced to its last component
    // when `remoteName` (an empty, "." or ".." name is refused). -902 and Finish on failure.
    bool OpenTransferFile(bool sending, bool remoteName = false);
    // Closes the file, sends the cancel sequence after a failure (protocols that have one),
    // waits a second and drops what the remote still sends. After a transfer whose closing
    // exchange has run to its end (PeerClosed) on an engine set to end at once, there is nothing
    // left to wait for: Finish only lets our last bytes reach the line.
    void Finish();
    // Drops what waits, then reads until a whole second passes without a character (or a zero
    // byte comes): true; false when the transfer is aborted meanwhile.
    bool WaitQuiet();
    // The part after the last backslash, or after the last colon when there is none.
    static std::string StripPath(std::string_view name);
    // The part after the last backslash, slash or colon; empty for "." and "..".
    static std::string LastComponent(std::string_view name);

    void SetNormaliseLineEnds(bool on) { normalise_ = on; }
    // The area that takes every file the sender names (not owned; null: the current directory).
    void SetReceiveArea(TReceiveArea* area) { area_ = area; }
    TReceiveArea* ReceiveArea() const { return area_; }
    // Whether a received file may replace an existing file of its name (never a link).
    void SetReplaceExisting(bool on) { replace_ = on; }
    // After a clean closing exchange, end without the settling second (see Finish). Off by
    // default: in a call the host's shell comes back once its transfer program has exited, and a
    // command sent sooner is swallowed by that program's last input flush.
    void SetEndAtOnce(bool on) { endAtOnce_ = on; }
    bool NormaliseLineEnds() const { return normalise_; }
    TXferStatus& Status() { return *status_; }
    TCommLink& Link() { return link_; }

  protected:
    // Whether Finish sends the cancel sequence after a failure.
    virtual bool SendsCancelSequence() const { return false; }
    // A read of one byte with `ms` time-out: the byte, -802, or (Idle's negative answer, which
    // then also becomes the result code) another negative code.
    int ReadByte(uint32_t ms);
    // Sets the result code when it is still 0.
    void Fail(int code);
    // Opens the file for a sender's offer (see the head of this file) and puts the name to show
    // into the status; `resumeAt` is where it continues (only a partial left in the receive area
    // for the same offer, and only when `resume`). Null when it cannot be opened.
    FILE* OpenOffered(const TReceiveOffer& offer, bool resume, uint32_t& resumeAt);
    // The file opened for the sender's offer has arrived whole (closed already): in a receive
    // area it becomes a finished file; elsewhere it gets the sender's time when there is one.
    void FileArrived(int64_t senderTime);
    // Forgets the cancel sequence sent by an earlier transfer of this engine.
    void ResetCancel() { cancelSent_ = false; }
    // The peer's last frame of the transfer has arrived and been answered: the next Finish of a
    // successful transfer need not wait for the line to settle.
    void PeerClosed() { peerClosed_ = true; }

    bool useFileList_ = true;
    TCommLink& link_;
    TXferStatus* status_;
    std::unique_ptr<TXferStatus> ownStatus_;
    std::unique_ptr<TXferFileList> fileList_;
    std::vector<uint8_t> buffer_;
    FILE* file_ = nullptr;

    // Writes n received bytes to the open file, converting line ends where that is asked for.
    bool WriteConverted(const uint8_t* bytes, size_t n);

  private:
    // Line ends are converted as the file is written only outside a receive area.
    bool Converting() const { return normalise_ && !area_; }

    bool normalise_ = false;
    TReceiveArea* area_ = nullptr;
    bool replace_ = false;
    std::string receivedPath_;  // outside an area: the file opened for the offer
    bool cancelSent_ = false;
    bool peerClosed_ = false;
    bool endAtOnce_ = false;
    bool finishing_ = false;  // no abort checks while cleaning up
    TLineEndNormaliser normaliser_;
    std::vector<uint8_t> work_;
};

}  // namespace tarnel
