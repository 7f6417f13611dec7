/*
 * Turns the caller's bytes into modem commands or host data, and reports the results through the
 * sink. FromCaller looks at online_ for each byte: offline bytes build up line_ until a carriage
 * return runs Execute, online bytes go to the host unless they may belong to the escape. Dial
 * results and the end of the escape depend on time, so the owner has to call Tick when NextTimerMs
 * says so. online_ and inCall_ are separate because a call can stay up while the modem is in
 * command mode.
 */
#include "tools/tarnel/host/hayesmodem.h"

#include <cctype>

namespace tarnel::tool {
namespace {

using namespace std::chrono_literals;
constexpr auto kDialDelay = 150ms;       // dialling and the answer tone
constexpr auto kNoAnswerDelay = 1500ms;  // ringing with nobody there
constexpr size_t kMaxLine = 256;

}  // namespace

THayesModem::THayesModem(Sink& sink, TFaultPlan& faults, long speed, int guardMs)
    : sink_(sink), faults_(faults), speed_(speed), guard_(std::chrono::milliseconds(guardMs)) {}

void THayesModem::Result(const char* text) {
    sink_.ToCaller(std::string("\r\n") + text + "\r\n");
}

// The state is tested per byte, so after an ATO line the remaining bytes of the same chunk already
// go to the host.
void THayesModem::FromCaller(std::string_view data, Clock::time_point now) {
    for (char c : data) {
        if (!online_) {
            CommandByte(c, now);
            continue;
        }
        // The first plus needs a full guard time of silence before it; the second and third need
        // none. A fourth fails the test, so the three held back and the fourth all go to the host
        // as data.
        if (c == '+' && (pluses_ > 0 ? pluses_ < 3 : now - lastIn_ >= guard_)) {
            ++pluses_;
        } else {
            if (pluses_ > 0) sink_.ToHost(std::string(static_cast<size_t>(pluses_), '+'));
            pluses_ = 0;
            sink_.ToHost(std::string_view(&c, 1));
        }
        lastIn_ = now;
    }
}

// Must be called even when no bytes arrive, since both a dial result and the silence after the
// pluses are noticed here.
void THayesModem::Tick(Clock::time_point now) {
    if (dialing_ && now >= dialDue_) {
        dialing_ = false;
        switch (dialOutcome_) {
            case TFaultPlan::Dial::Busy:
                Result("BUSY");
                break;
            case TFaultPlan::Dial::NoDialtone:
                Result("NO DIALTONE");
                break;
            case TFaultPlan::Dial::NoAnswer:
                Result("NO CARRIER");
                break;
            case TFaultPlan::Dial::Connect:
                inCall_ = true;
                faults_.CallStarted();
                GoOnline(now);
                sink_.CallUp();
                break;
        }
    }
    // With a guard of 1000 ms, three pluses ending at 5000 ms take effect from 6000 ms on. inCall_
    // stays true, which lets ATO resume. One or two pluses were plain data and are released late.
    if (online_ && pluses_ > 0 && now - lastIn_ >= guard_) {
        if (pluses_ == 3) {
            online_ = false;
            Result("OK");
        } else {
            sink_.ToHost(std::string(static_cast<size_t>(pluses_), '+'));
        }
        pluses_ = 0;
    }
}

int THayesModem::NextTimerMs(Clock::time_point now) const {
    Clock::time_point due = Clock::time_point::max();
    if (dialing_) due = dialDue_;
    if (online_ && pluses_ > 0 && lastIn_ + guard_ < due) due = lastIn_ + guard_;
    if (due == Clock::time_point::max()) return -1;
    if (due <= now) return 0;
    // The cast cuts off fractions, so one is added: 0.4 ms left gives 1, not a 0 that would make
    // the owner spin.
    return static_cast<int>(
               std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) +
           1;
}

// Serves both a new call and ATO. Setting lastIn_ makes the guard time before an escape count from
// this moment.
void THayesModem::GoOnline(Clock::time_point now) {
    online_ = true;
    pluses_ = 0;
    lastIn_ = now;
    Result(speed_ > 0 ? ("CONNECT " + std::to_string(speed_)).c_str() : "CONNECT");
}

// Prints nothing when no call was up, and leaves a dial in progress alone.
void THayesModem::CarrierLost() {
    bool was = inCall_;
    inCall_ = online_ = false;
    pluses_ = 0;
    if (was) Result("NO CARRIER");
}

// Clearing dialing_ drops the pending result, so the next caller does not receive it. The sink
// gets no CallDown from here.
void THayesModem::PortClosed() {
    inCall_ = online_ = dialing_ = false;
    pluses_ = 0;
    echo_ = true;
    line_.clear();
}

// The byte that aborts a dial is used up: it is neither echoed nor added to line_. The aborted
// dial has still been counted by the fault plan.
void THayesModem::CommandByte(char c, Clock::time_point now) {
    if (dialing_) {
        // Any key aborts a dial in progress.
        dialing_ = false;
        Result("NO CARRIER");
        return;
    }
    if (echo_) sink_.ToCaller(std::string_view(&c, 1));
    if (c == '\r') {
        std::string line;
        line.swap(line_);
        Execute(line, now);
    } else if (c == '\b' || c == 0x7f) {
        if (!line_.empty()) line_.pop_back();
    } else if (c != '\n' && line_.size() < kMaxLine) {
        line_.push_back(c);
    }
}

// Blanks go and letters become capitals first, so "at dt 555" runs as "ATDT555". Commands take
// effect from left to right, and an error stops the line without undoing earlier ones: "ATE0?"
// answers ERROR but leaves echo off.
void THayesModem::Execute(const std::string& raw, Clock::time_point now) {
    std::string line;
    for (char c : raw)
        if (c != ' ')
            line.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    // A blank line gets no answer at all.
    if (line.size() < 2 || line.compare(0, 2, "AT") != 0) {
        if (!line.empty()) Result("ERROR");
        return;
    }
    auto digits = [&](size_t& i) {
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
            ++i;
    };
    // ATO waits until the whole line is read, so the line ends with CONNECT in place of OK.
    bool resume = false;
    size_t i = 2;
    while (i < line.size()) {
        char c = line[i++];
        // D takes the rest of the line as its number, so nothing can follow it. "ATDT" alone is an
        // ERROR and is not counted as a dial.
        if (c == 'D') {
            if (inCall_) return Result("ERROR");
            std::string number = line.substr(i);
            while (!number.empty() && (number[0] == 'T' || number[0] == 'P'))
                number.erase(0, 1);
            if (number.empty()) return Result("ERROR");
            dialOutcome_ = faults_.NextDial();
            // No result is sent now; Tick delivers it at dialDue_.
            dialing_ = true;
            dialDue_ =
                now + (dialOutcome_ == TFaultPlan::Dial::NoAnswer ? kNoAnswerDelay : kDialDelay);
            return;
        }
        if (c == '&') {
            if (i >= line.size() || !std::isalpha(static_cast<unsigned char>(line[i])))
                return Result("ERROR");
            ++i;
            digits(i);
        } else if (c == 'S') {
            // Register settings such as "S0=1" are accepted but not stored, and a query answers
            // 000 for any register.
            digits(i);
            if (i < line.size() && line[i] == '=') {
                ++i;
                digits(i);
            } else if (i < line.size() && line[i] == '?') {
                ++i;
                sink_.ToCaller("\r\n000\r\n");
            }
        } else if (c == 'E' || c == 'H' || c == 'Z' || c == 'O') {
            size_t start = i;
            digits(i);
            // A missing number counts as 0, so ATE turns echo off and ATH hangs up, while ATH1
            // does nothing.
            int n = i > start ? std::stoi(line.substr(start, i - start)) : 0;
            if (c == 'E') echo_ = n != 0;
            if (c == 'Z') echo_ = true;
            if ((c == 'H' && n == 0) || c == 'Z') {
                // The test keeps CallDown to one per call, as for "ATHZ".
                if (inCall_) {
                    inCall_ = false;
                    sink_.CallDown();
                }
            }
            if (c == 'O') {
                if (!inCall_) return Result("NO CARRIER");
                resume = true;
            }
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            // Other letters are accepted with their digits and ignored, so a setup string like
            // "ATM0L1" gets OK.
            digits(i);
        } else {
            return Result("ERROR");
        }
    }
    if (resume)
        GoOnline(now);
    else
        Result("OK");
}

}  // namespace tarnel::tool
