// A Hayes-style modem as the caller sees it. In command mode it collects a line, echoes it (ATE1,
// the default) and answers with verbal result codes framed by CR LF. A dial answers after a short
// delay with what the fault plan decides; CONNECT puts the modem online, where every byte goes to
// the host behind it, except the escape: one guard time of silence, "+++", and another guard time
// of silence put the modem back in command mode with the call still up (ATO resumes it, ATH0
// ends it). The modem keeps no clock of its own: the owner passes the time in and asks when the
// next timer is due.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "tools/tarnel/host/faultplan.h"

namespace tarnel::tool {

class THayesModem {
  public:
    using Clock = std::chrono::steady_clock;

    // What the modem does to the world around it.
    class Sink {
      public:
        virtual ~Sink() = default;
        virtual void ToCaller(std::string_view text) = 0;  // results and echo
        virtual void ToHost(std::string_view data) = 0;    // online data
        virtual void CallUp() = 0;                         // a call connected
        virtual void CallDown() = 0;                       // the caller hung up
    };

    THayesModem(Sink& sink, TFaultPlan& faults, long speed, int guardMs);

    void FromCaller(std::string_view data, Clock::time_point now);
    void Tick(Clock::time_point now);
    // Milliseconds until Tick has something to do, or -1.
    int NextTimerMs(Clock::time_point now) const;

    bool Online() const { return online_; }
    bool InCall() const { return inCall_; }

    // The host hung up: NO CARRIER, back to command mode.
    void CarrierLost();
    // The caller closed the device: any call ends silently and the settings return to defaults.
    void PortClosed();

  private:
    void CommandByte(char c, Clock::time_point now);
    void Execute(const std::string& line, Clock::time_point now);
    void Result(const char* text);
    void GoOnline(Clock::time_point now);

    Sink& sink_;
    TFaultPlan& faults_;
    long speed_;
    Clock::duration guard_;
    bool echo_ = true;
    bool online_ = false;
    bool inCall_ = false;
    std::string line_;
    // A dial in progress: its result is due at dialDue_.
    bool dialing_ = false;
    TFaultPlan::Dial dialOutcome_ = TFaultPlan::Dial::Connect;
    Clock::time_point dialDue_{};
    // The escape: the time of the last byte from the caller, and "+" signs held back.
    Clock::time_point lastIn_{};
    int pluses_ = 0;
};

}  // namespace tarnel::tool
