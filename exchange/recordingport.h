// TRecordingPort: a port that hands every operation to the call's real port and tells the
// session recorder each byte written and read. It holds no line state of its own: settings,
// lines, queues and waits are the inner port's.
#pragma once

#include <memory>

#include "cpp_all/commport.h"

namespace tarnel {

class TSessionRecorder;

// Callers use it like the port it wraps and need not know that the call is recorded. A method that
// moves bytes must report them to the recorder as well as forward them, or the session will have
// gaps.
class TRecordingPort final : public TCommPort {
  public:
    // Takes a share in the inner port but just a reference to the recorder, which must outlive the
    // last read or write made here.
    TRecordingPort(std::shared_ptr<TCommPort> inner, TSessionRecorder& recorder);

    // Bytes moved directly through the inner port bypass the recorder.
    TCommPort& Inner() const { return *inner_; }

    int Idle() override { return inner_->Idle(); }
    uint16_t PollEvents() override { return inner_->PollEvents(); }
    void Init() override { inner_->Init(); }
    int Open() override { return inner_->Open(); }
    int Close() override { return inner_->Close(); }
    void GetStatus(TCommPortStatus& status) override { inner_->GetStatus(status); }
    int Reopen(uint16_t rx, uint16_t xoff, uint16_t tx) override {
        return inner_->Reopen(rx, xoff, tx);
    }
    int SetFlow(int rx, int tx) override { return inner_->SetFlow(rx, tx); }
    int GetFlow(int& rx, int& tx) override { return inner_->GetFlow(rx, tx); }
    int Break(int state) override { return inner_->Break(state); }
    int Line(int line, int value) override { return inner_->Line(line, value); }
    int SetParams(int32_t baud, char parity, int dataBits, int stopBits) override {
        return inner_->SetParams(baud, parity, dataBits, stopBits);
    }
    void GetParams(int32_t& baud, char& parity, int& dataBits, int& stopBits) override {
        inner_->GetParams(baud, parity, dataBits, stopBits);
    }
    int LineSnapshot(uint8_t snapshot[4]) override { return inner_->LineSnapshot(snapshot); }
    // The overrides defined out of line also copy the inner port's last error into lastError_,
    // which the plain forwards leave alone.
    int PutChar(uint8_t c) override;
    int PutString(std::string_view text) override;
    int Write(const uint8_t* bytes, int n) override;
    int TransmitChar(uint8_t c) override;
    int GetChar() override;
    int Read(uint8_t* buffer, int n) override;
    // Input dropped by a flush was never handed to the caller, so it does not appear in the
    // session as received.
    int Flush(int which, int count) override { return inner_->Flush(which, count); }
    void Dump(const TDumpLine& line) override { inner_->Dump(line); }
    void WaitInput(uint32_t ms) override { inner_->WaitInput(ms); }
    void WaitOutput(uint32_t ms) override { inner_->WaitOutput(ms); }
    void Sleep(uint32_t ms) override { inner_->Sleep(ms); }

  private:
    std::shared_ptr<TCommPort> inner_;
    TSessionRecorder& recorder_;
};

}  // namespace tarnel
