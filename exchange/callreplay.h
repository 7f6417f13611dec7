// TCallReplay: runs a script against the host's side of a recorded call (a session file), on a
// virtual clock, and tells where the two part ways.
//
// The call is rebuilt from the recording: the service's names (the password is the recording's
// asterisks, which is also what the recording shows it sent), the modem's init string and redial
// count, whether the call fetched, and the outgoing letters' receivers and subjects. Everything
// the replay writes (the script's copy and its ".scc", the settings, a letter file for the
// outgoing letters, "mail.tmp") goes into a scratch directory; no letter is filed anywhere. The
// line is a TReplayPort, transfers stand in with their recorded outcome (a download's file as it
// arrived), and the script window runs unattended.
//
// The run matches the recording when the script enters the same states in the same order,
// confirms the same letters the same way, writes the same bytes at the same points of the host's
// talk, and the recording is played to its end. The trace tells each step as it happens (state
// entered, pattern armed and matched with the text the host had just sent, time-out fired,
// command run, letter confirmed, transfer replayed); the first difference ends the run and is
// reported with the state the script was in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/callowner.h"
#include "exchange/replayclock.h"
#include "exchange/scripttrace.h"
#include "exchange/sessionfile.h"

namespace tarnel {

class TReplayPort;
class TScriptWindow;

struct TReplayResult {
    bool ran = false;      // the script compiled and the call started
    bool matched = false;  // ... and went as recorded to the end
    std::string error;     // why it could not run (compile messages, a scratch directory)
    std::string divergence;
    std::vector<std::string> confirmed;  // one line per letter confirmed, as the trace shows it
    uint32_t virtualMs = 0;              // how long the replayed call took on its own clock
};

class TCallReplay final : public ICallOwner, public IScriptTrace {
  public:
    using TTraceLine = std::function<void(std::string_view)>;

    // `trace` gets one line per step (may be empty).
    TCallReplay(const TSessionFile& session, TTraceLine trace);
    ~TCallReplay() override;

    // Copies `scriptPath` into `scratch` (which must exist and be private to this run), compiles
    // it there and replays the call.
    TReplayResult Run(const std::string& scriptPath, const std::string& scratch);

    // ICallOwner
    bool CallResultNotify(TModemWindow& window, CallResult code, TLetterHandle* handle,
                          std::unique_ptr<TLetter> letter) override;
    void CallFinished(TModemWindow& window) override;
    void CallFaultNotify(TModemWindow& window, const TCallFault& fault) override;

    // IScriptTrace
    void StateEntered(const TScriptState& state) override;
    void PatternArmed(std::string_view pattern) override;
    void PatternMatched(std::string_view pattern) override;
    void TimeoutFired(const TScriptState& state, int seconds) override;
    void CarrierLossHandled(const TScriptState& state) override;
    void CommandRun(const TScriptCommand& command) override;

  private:
    void Trace(const std::string& text);
    void Diverge(const std::string& what);
    int StandInTransfer(bool upload, int protocol, const std::optional<std::string>& file);

    const TSessionFile& session_;
    TTraceLine trace_;
    TReplayClock clock_;
    std::unique_ptr<TReplayPort> port_;
    TScriptWindow* window_ = nullptr;
    std::function<void()> stop_;
    std::string scratch_;
    std::vector<std::string> states_;  // the states the recording entered, in order
    size_t statesSeen_ = 0;
    std::vector<std::pair<int, bool>> confirms_;  // the recording's Confirms: what, successful
    size_t confirmsSeen_ = 0;
    std::string state_;          // the state the script is in
    std::string divergedState_;  // ... when the replay diverged
    TReplayResult result_;
};

}  // namespace tarnel
