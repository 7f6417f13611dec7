// TReplayPort: the line of a replayed call. It plays the host's side of a recorded session
// (sessionfile.h) against what the call under replay writes, on a TReplayClock.
//
// The recording is walked in order. A Received chunk arrives as long after the step before it
// as it did in the call (so the host keeps its pace relative to our answers, and a time-out of
// the script fires where it would have); a Sent chunk is what the call must write next, compared
// byte for byte as the call writes (chunk borders do not matter; an asterisk of the recording,
// where the password was masked, stands for any byte); a carrier loss drops carrier
// detect, a vanished line makes Idle fail. A transfer is not replayed byte by byte: when the call
// starts one where the recording did (same direction and protocol), StartTransfer hands back the
// recorded outcome, the bytes of the transfer are skipped and the clock moves on by its length.
// Other events (dial, connect, states, confirms) are the replay's to compare.
//
// The first difference ends the replay: Divergence() says what and when, and Idle then fails so
// that the call closes. A call that writes nothing where the recording wrote, for longer than
// kPatienceMs beyond the recorded pause, has diverged too, and so has a call still running
// kPatienceMs after the recording's end.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "cpp_all/commport.h"
#include "exchange/replayclock.h"
#include "exchange/sessionfile.h"

namespace tarnel {

class TReplayPort final : public TCommPort {
  public:
    static constexpr uint32_t kPatienceMs = 120000;

    TReplayPort(const TSessionFile& session, TReplayClock& clock);

    struct TTransferOutcome {
        bool success = false;
        int code = 0;
        std::string file;
    };
    // The call starts a transfer: the recorded outcome, or nothing when the recording did not
    // start this transfer here (the replay has then diverged).
    std::optional<TTransferOutcome> StartTransfer(bool upload, int protocol);

    const std::optional<std::string>& Divergence() const { return divergence_; }
    // Sets the divergence (the first one stays) and tells the watcher, once.
    void Diverge(std::string what);
    void OnDiverge(std::function<void()> watcher) { onDiverge_ = std::move(watcher); }
    // Whether every byte and line event of the recording was played.
    bool Finished();
    // The last bytes the host has sent, as the trace shows them.
    std::string RecentInput(size_t max = 48) const;
    // The recorded time (ms) of the step the replay has reached.
    uint32_t RecordedTime() const { return prevTime_; }

    int Idle() override;
    uint16_t PollEvents() override { return 0; }
    void Init() override {}
    int Open() override { return 0; }
    int Close() override { return 0; }
    void GetStatus(TCommPortStatus& s) override;
    int Reopen(uint16_t, uint16_t, uint16_t) override { return 0; }
    int SetFlow(int rx, int tx) override {
        rxFlow_ = rx;
        txFlow_ = tx;
        return 0;
    }
    int GetFlow(int& rx, int& tx) override {
        rx = rxFlow_;
        tx = txFlow_;
        return 0;
    }
    // A break reaches no one on a recorded line: setting or clearing it always succeeds.
    int Break(int) override { return 0; }
    int Line(int line, int value) override;
    int SetParams(int32_t baud, char parity, int dataBits, int stopBits) override;
    void GetParams(int32_t& baud, char& parity, int& dataBits, int& stopBits) override;
    int LineSnapshot(uint8_t snapshot[4]) override;
    int PutChar(uint8_t c) override { return Write(&c, 1) == 1 ? 0 : lastError_; }
    int PutString(std::string_view t) override {
        return Write(reinterpret_cast<const uint8_t*>(t.data()), static_cast<int>(t.size()));
    }
    int Write(const uint8_t* bytes, int n) override;
    int TransmitChar(uint8_t c) override { return PutChar(c); }
    int GetChar() override;
    int Read(uint8_t* buffer, int n) override;
    int Flush(int which, int count) override;
    void Dump(const TDumpLine&) override {}
    void WaitInput(uint32_t ms) override;
    void WaitOutput(uint32_t ms) override { Pass(ms); }
    void Sleep(uint32_t ms) override { Pass(ms); }

  private:
    // Plays every step that is due; stops at one that waits for the call or the clock.
    void Play();
    // Milliseconds until the next timed step is due, if one waits for the clock.
    std::optional<uint32_t> UntilDue() const;
    bool IsLineStep(const TSessionRecord& r) const;
    void Step(uint32_t recordedTime);
    void Pass(uint32_t ms);
    static std::string Show(std::string_view bytes, size_t max = 60);
    std::string At() const;

    const TSessionFile& session_;
    TReplayClock& clock_;
    size_t next_ = 0;
    uint32_t prevTime_ = 0;   // recorded time of the last step played
    uint32_t stepStart_ = 0;  // our time when it was played
    std::deque<uint8_t> input_;
    std::string written_;  // what the call wrote that no Sent step has taken yet
    std::string recent_;
    std::optional<std::string> divergence_;
    std::function<void()> onDiverge_;
    bool dcdDropped_ = false;
    bool dcdChanged_ = false;
    bool lineGone_ = false;
    int rxFlow_ = 0, txFlow_ = 0, dtr_ = 1, rts_ = 1;
    int32_t baud_ = 2400;
    char parity_ = 'N';
    int dataBits_ = 8, stopBits_ = 1;
};

}  // namespace tarnel
