// TScriptedPort: a serial port for transcript tests of line protocols.
//
// The test writes the peer's side as a script of steps: Feed (the peer sends these bytes),
// Expect (we must write exactly these bytes next), Skip (we write n bytes, unchecked), Until
// (we write anything up to and including these bytes), Silence (the peer says nothing for
// that many milliseconds), Deaf (the peer discards what we write for that many milliseconds;
// writing then is a failure) and Lose (the same discard, allowed).
// The port plays the script as the code under test reads, writes and waits; waits move the fake
// clock instead of sleeping, so a 100-second time-out costs nothing. Every mismatch is kept in
// Failures(); Written() holds every byte we sent. After the script ends the peer is silent. Once
// the clock has run past the time limit, Idle answers kRunaway so that no code under test can hang
// a test.
//
// Line settings, flow and lines are kept as plain fields (Line answers 2 for unknown lines).
// RefuseWrites makes the transmit queue stay full.
#pragma once

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "cpp_all/commerror.h"
#include "cpp_all/commport.h"
#include "fakeclock.h"

namespace tarnel::test {

class TScriptedPort final : public TCommPort {
  public:
    static constexpr int kRunaway = -999;

    explicit TScriptedPort(TFakeClock& clock, uint32_t limitMs = 30 * 60 * 1000)
        : TCommPort(kNoIndex, clock), clock_(clock), limitMs_(limitMs) {}

    // ---- the script ----
    TScriptedPort& Feed(std::string bytes) { return Add({Kind::Feed, std::move(bytes), 0}); }
    TScriptedPort& Expect(std::string bytes) { return Add({Kind::Expect, std::move(bytes), 0}); }
    TScriptedPort& Skip(size_t n) { return Add({Kind::Skip, {}, n}); }
    TScriptedPort& Silence(uint32_t ms) { return Add({Kind::Silence, {}, ms}); }
    // Waits until we have written `marker` somewhere ahead; what we wrote up to and including it
    // counts as checked. For answering frames whose every byte the script does not spell out.
    TScriptedPort& Until(std::string marker) { return Add({Kind::Until, std::move(marker), 0}); }
    // The peer throws away what we write during the next `ms` milliseconds (as receivers do
    // that discard their input right after they answer); writing then counts as a failure.
    TScriptedPort& Deaf(uint32_t ms) { return Add({Kind::Deaf, {}, ms}); }
    // The same discard where the case is about what we do after losing bytes to it: writing
    // then is no failure (what we wrote still has to be stepped over, with Skip or Until).
    TScriptedPort& Lose(uint32_t ms) { return Add({Kind::Lose, {}, ms}); }

    bool ScriptDone() {
        Play();
        return next_ >= steps_.size();
    }
    const std::vector<std::string>& Failures() const { return failures_; }
    const std::string& Written() const { return written_; }
    void RefuseWrites(bool on) { refuse_ = on; }

    // ---- the port ----
    int Idle() override {
        if (clock_.Elapsed() > limitMs_) {
            if (!runaway_) failures_.push_back("ran past the time limit");
            runaway_ = true;
            return kRunaway;
        }
        return 0;
    }
    uint16_t PollEvents() override { return 0; }
    void Init() override {}
    int Open() override { return 0; }
    int Close() override { return 0; }
    void GetStatus(TCommPortStatus& s) override {
        Play();
        s.inQueue = static_cast<uint16_t>(std::min<size_t>(input_.size(), 0xFFFF));
        s.outQueue = 0;
        s.rxSize = 8192;
        s.txSize = 256;
    }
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
    int Break(int state) override { return state < 0 ? brk_ : (brk_ = state == 1); }
    int Line(int line, int value) override {
        if (line == LineId::Dtr) return value == -1 ? dtr_ : (dtr_ = value);
        if (line == LineId::Rts) return value == -1 ? rts_ : (rts_ = value);
        if (line == LineId::Break) return Break(value);
        return LineId::Unknown;
    }
    int SetParams(int32_t baud, char parity, int data, int stop) override {
        baud_ = baud;
        parity_ = parity;
        data_ = data;
        stop_ = stop;
        return 0;
    }
    void GetParams(int32_t& baud, char& parity, int& data, int& stop) override {
        baud = baud_;
        parity = parity_;
        data = data_;
        stop = stop_;
    }
    int LineSnapshot(uint8_t s[4]) override {
        std::fill(s, s + 4, 0);
        return 0;
    }
    int PutChar(uint8_t c) override { return Write(&c, 1) == 1 ? 0 : lastError_; }
    int PutString(std::string_view t) override {
        return Write(reinterpret_cast<const uint8_t*>(t.data()), static_cast<int>(t.size()));
    }
    int Write(const uint8_t* bytes, int n) override {
        if (refuse_ || n <= 0) {
            if (n > 0) lastError_ = CommError::QueueFull;
            return 0;
        }
        if (deaf_ && !loseAllowed_ && !TickReached(deafUntil_, clock_.TickCount()))
            failures_.push_back("wrote " + std::to_string(n) +
                                " bytes while the peer was discarding its input");
        written_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
        Play();
        return n;
    }
    int TransmitChar(uint8_t c) override { return PutChar(c); }
    int GetChar() override {
        Play();
        if (input_.empty()) return CommError::NoChar;
        int c = static_cast<uint8_t>(input_.front());
        input_.pop_front();
        return c;
    }
    int Read(uint8_t* buf, int n) override {
        Play();
        int got = 0;
        while (got < n && !input_.empty()) {
            buf[got++] = static_cast<uint8_t>(input_.front());
            input_.pop_front();
        }
        return got;
    }
    int Flush(int which, int count) override {
        if (which == 0 && count == 0) input_.clear();
        return 0;
    }
    void Dump(const TDumpLine&) override {}
    void WaitInput(uint32_t ms) override {
        Play();
        if (input_.empty()) Pass(ms);
    }
    void WaitOutput(uint32_t ms) override { Pass(ms); }
    void Sleep(uint32_t ms) override { Pass(ms); }

    int32_t baud_ = 1200;
    char parity_ = 'N';
    int data_ = 8, stop_ = 1;

  private:
    enum class Kind { Feed, Expect, Skip, Silence, Until, Deaf, Lose };
    struct Step {
        Kind kind;
        std::string bytes;
        size_t n;
    };
    TScriptedPort& Add(Step s) {
        steps_.push_back(std::move(s));
        return *this;
    }
    void Pass(uint32_t ms) {
        clock_.Advance(ms);
        Play();
    }
    static std::string Show(const std::string& s) {
        std::string out;
        char b[8];
        for (unsigned char c : s.substr(0, 64)) {
            std::snprintf(b, sizeof b, c >= 32 && c < 127 ? "%c" : "<%02x>", c);
            out += b;
        }
        return s.size() > 64 ? out + "..." : out;
    }
    void Play() {
        while (next_ < steps_.size()) {
            Step& s = steps_[next_];
            if (s.kind == Kind::Feed) {
                input_.insert(input_.end(), s.bytes.begin(), s.bytes.end());
            } else if (s.kind == Kind::Deaf || s.kind == Kind::Lose) {
                deaf_ = true;
                loseAllowed_ = s.kind == Kind::Lose;
                deafUntil_ = clock_.TickCount() + static_cast<uint32_t>(s.n);
            } else if (s.kind == Kind::Until) {
                size_t at = written_.find(s.bytes, checked_);
                if (at == std::string::npos) return;
                checked_ = at + s.bytes.size();
            } else if (s.kind == Kind::Expect || s.kind == Kind::Skip) {
                size_t len = s.kind == Kind::Expect ? s.bytes.size() : s.n;
                if (written_.size() - checked_ < len) return;
                std::string got = written_.substr(checked_, len);
                if (s.kind == Kind::Expect && got != s.bytes)
                    failures_.push_back("step " + std::to_string(next_) + ": expected '" +
                                        Show(s.bytes) + "', we wrote '" + Show(got) + "'");
                checked_ += len;
            } else {
                if (!silenceStarted_) {
                    silenceStarted_ = true;
                    silenceEnd_ = clock_.TickCount() + static_cast<uint32_t>(s.n);
                }
                if (!TickReached(silenceEnd_, clock_.TickCount())) return;
                silenceStarted_ = false;
            }
            ++next_;
        }
    }

    TFakeClock& clock_;
    uint32_t limitMs_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    std::deque<char> input_;
    std::string written_;
    size_t checked_ = 0;
    std::vector<std::string> failures_;
    bool silenceStarted_ = false;
    uint32_t silenceEnd_ = 0;
    bool refuse_ = false;
    bool deaf_ = false;
    bool loseAllowed_ = false;
    uint32_t deafUntil_ = 0;
    bool runaway_ = false;
    int rxFlow_ = 0, txFlow_ = 0, dtr_ = 1, rts_ = 1, brk_ = 0;
};

}  // namespace tarnel::test
