// Test harness for calls: a modem-side port over a scripted peer (with a carrier line the test
// can drop once the script has played), a recording view and owner, and a script compiled from
// text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exchange/callowner.h"
#include "exchange/compiledscript.h"
#include "exchange/modemview.h"
#include "exchange/scriptcompiler.h"
#include "exchange/scriptreader.h"
#include "store/letter.h"
#include "support/scriptedport.h"

namespace tarnel::test {

// Supplies the surroundings of a call, so that it can be played in a test and examined afterwards.
// The port passes its traffic on to a scripted peer and adds a carrier state of its own, which a
// caller sees through LineSnapshot. The view and the owner keep what the call hands them in public
// members for the test to read. CompileText turns script text into the resolved script that such a
// call runs.
class TModemTestPort final : public TCommPort {
  public:
    explicit TModemTestPort(TScriptedPort& peer, TFakeClock& clock)
        : TCommPort(kNoIndex, clock), p_(peer) {}

    // The carrier drops as soon as the peer's script has played out.
    bool dropCarrierWhenDone = false;

    int Idle() override { return p_.Idle(); }
    // Reports no events, so a dropped carrier is noticed through LineSnapshot.
    uint16_t PollEvents() override { return 0; }
    void Init() override {}
    // Open and Close report success without touching the peer, so its script keeps its place.
    int Open() override { return 0; }
    int Close() override { return 0; }
    void GetStatus(TCommPortStatus& s) override { p_.GetStatus(s); }
    int Reopen(uint16_t a, uint16_t b, uint16_t c) override { return p_.Reopen(a, b, c); }
    int SetFlow(int rx, int tx) override { return p_.SetFlow(rx, tx); }
    int GetFlow(int& rx, int& tx) override { return p_.GetFlow(rx, tx); }
    int Break(int state) override { return p_.Break(state); }
    int Line(int line, int value) override { return p_.Line(line, value); }
    int SetParams(int32_t b, char p, int d, int s) override { return p_.SetParams(b, p, d, s); }
    void GetParams(int32_t& b, char& p, int& d, int& s) override { p_.GetParams(b, p, d, s); }
    // Starts from the peer's snapshot and then replaces the first two bytes; the other two stay as
    // the peer set them.
    int LineSnapshot(uint8_t s[4]) override {
        p_.LineSnapshot(s);
        bool changed = false;
        TCommPortStatus st;
        if (dropCarrierWhenDone) p_.GetStatus(st);  // plays the script: only when asked
        // The carrier holds until the peer's last bytes have been read, so that the drop cannot
        // overtake them. Testing carrier_ makes the change show in one snapshot only.
        if (dropCarrierWhenDone && carrier_ && p_.ScriptDone() && st.inQueue == 0) {
            carrier_ = false;
            changed = true;
        }
        // DTR goes in bits 0-1 and RTS in bits 2-3, each cut to two bits so that neither spills
        // into the other: 1 and 1 give 1 | 4 = 5.
        s[0] = static_cast<uint8_t>((p_.Line(LineId::Dtr, -1) & 3) |
                                    ((p_.Line(LineId::Rts, -1) & 3) << 2));
        // Bit 4 is the carrier and bit 6 its change: 0x10 while it is up, 0x40 in the snapshot
        // where it drops, and 0 from then on.
        s[1] = static_cast<uint8_t>(((carrier_ ? 1 : 0) << 4) | ((changed ? 1 : 0) << 6));
        return 0;
    }
    int PutChar(uint8_t c) override { return p_.PutChar(c); }
    int PutString(std::string_view t) override { return p_.PutString(t); }
    int Write(const uint8_t* b, int n) override { return p_.Write(b, n); }
    int TransmitChar(uint8_t c) override { return p_.TransmitChar(c); }
    int GetChar() override { return p_.GetChar(); }
    int Read(uint8_t* b, int n) override { return p_.Read(b, n); }
    int Flush(int which, int count) override { return p_.Flush(which, count); }
    void Dump(const TDumpLine&) override {}
    void WaitInput(uint32_t ms) override { p_.WaitInput(ms); }
    void WaitOutput(uint32_t ms) override { p_.WaitOutput(ms); }
    void Sleep(uint32_t ms) override { p_.Sleep(ms); }

  private:
    // Not owned: the peer must outlive the port.
    TScriptedPort& p_;
    bool carrier_ = true;
};

class TRecordingView final : public IModemView {
  public:
    std::string Caption() const override { return caption; }
    void SetCaption(std::string_view c) override {
        caption = c;
        captions.emplace_back(c);
    }
    void AppendText(std::string_view t) override { text += t; }
    // Only sets a flag; the view lives on so that the test can still read its text and captions.
    void Destroy() override { destroyed = true; }

    std::string caption, text;
    std::vector<std::string> captions;
    bool destroyed = false;
};

class TRecordingOwner final : public ICallOwner {
  public:
    struct Result {
        CallResult code;
        TLetterHandle* handle;
        std::shared_ptr<TLetter> letter;
    };
    bool CallResultNotify(TModemWindow&, CallResult code, TLetterHandle* handle,
                          std::unique_ptr<TLetter> letter) override {
        // The letter is kept here even when store is false. Turning it into a shared pointer makes
        // Result copyable, while handle remains a borrowed pointer.
        results.push_back({code, handle, std::shared_ptr<TLetter>(std::move(letter))});
        return store;
    }
    void CallFinished(TModemWindow&) override { ++finished; }
    void CallFaultNotify(TModemWindow&, const TCallFault& fault) override {
        faults.push_back(fault);
    }
    int LastFilingError() const override { return filingError; }

    std::vector<Result> results;
    std::vector<TCallFault> faults;
    int filingError = 0;
    int finished = 0;
    // The answer to each result; a test clears it to play an owner that could not store the
    // letter.
    bool store = true;
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After an error the
// test is marked as failed but still receives the script object.
inline std::unique_ptr<TCompiledScript> CompileText(const std::string& text) {
    auto script = std::make_unique<TCompiledScript>();
    TScriptReader reader;
    reader.OpenText(text);
    TScriptCompiler compiler(reader, nullptr);
    bool ok = compiler.Compile(*script);
    EXPECT_TRUE(ok) << (compiler.Error() ? compiler.Error()->Text() : std::string());
    EXPECT_TRUE(script->Resolve([](const std::string& n) { ADD_FAILURE() << "missing " << n; }));
    return script;
}

}  // namespace tarnel::test
