// TModemWindow: the owner of a call's port and modem, below the script.
//
// OpenPort reads "COM%d:%ld,%c,%d,%d" (defaults 1, 2400, N, 8, 1; the stop bits are read as a
// whole number, so "1.5" opens with one), opens the port, raises DTR and RTS, switches RTS/CTS on
// at once and XON/XOFF only once connected, and starts the receive loop (posted to the event
// loop). A modem connection then walks the ModemInitString: "!" sends a carriage return, "|" a
// carriage return and waits up to 8 s for "OK", each "~" pauses a second before the next
// character; a direct connection reports "connected" at once. Dial sends "ATDT<number>\r" and
// waits up to 45 s for CONNECT, NO CARRIER, NO DIALTONE or BUSY; busy or silence redials after
// 5 s while RedialCount allows (a negative count redials until cancelled). Hang-up waits the
// 4-second guard time, sends "+++", waits for OK (4 s), sends "ATH0\r", waits for NO CARRIER or
// a further OK (6 s), lowers DTR and lets a second pass.
//
// The receive loop runs while the port is open and a threshold is watched. Each pass takes a
// line snapshot (a carrier drop while online calls CarrierLost), reads when 16 bytes wait or a
// smaller count has been stable for more than 3 ms, hands the bytes to TextReceived and to the
// registered responses, runs the one deadline when it is due and dispatches one waiting event of
// the owner's loop. It never spins: with nothing to do it blocks on the port for one slice.
//
// Responses are offered each byte in registration order; a handler may add or remove responses
// (removals take effect after the byte; registrations made during a byte see the next one) and
// may set stateChanged, which keeps the byte from the later registrations.
//
// Closing (allowed unless a transfer runs) abandons a dial with a carriage return, lowers DTR
// before the port is closed (a modem set to &D2 hangs up), and posts the call finished
// notification to the owner. Cancel closes, or during a transfer asks it to stop and closes when
// it has.
//
// Unless the context says otherwise, the call is recorded: the port is wrapped so that every byte
// either way is noted with its time, the dial, connect, carrier loss, hang-up and transfers are
// noted as they happen, and the session file is written beside "modem.log" at close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpp_all/transferhost.h"
#include "cpp_all/transferrunner.h"
#include "exchange/callcontext.h"
#include "exchange/commevt.h"
#include "exchange/modem.h"
#include "exchange/sessionrecorder.h"

namespace tarnel {

class ICallOwner;
class IModemView;

enum class CommState : int {
    Online = 0,
    Idle = 1,
    Dialing = 2,
    RedialWait = 3,
    HangingUp = 4,
    Sending = 5,
    Receiving = 6,
};

class TModemWindow : public ITransferHost {
  public:
    static constexpr int kReceiveThreshold = 16;
    static constexpr size_t kReceiveBuffer = 8200;
    static constexpr uint32_t kStableMs = 3;
    static constexpr uint32_t kInitOkSeconds = 8;
    static constexpr uint32_t kDialSeconds = 45;
    static constexpr uint32_t kRedialSeconds = 5;
    static constexpr uint32_t kGuardSeconds = 4;
    static constexpr uint32_t kHangupOkSeconds = 4;
    static constexpr uint32_t kHangupCarrierSeconds = 6;

    // Response keys of the modem's own registrations; the script uses kFirstUserKey and up.
    enum Key : int {
        kInitOk = 1,
        kBusy,
        kNoCarrier,
        kNoDialtone,
        kConnect,
        kHangupOk,
        kHangupNoCarrier,
        kFirstUserKey = 100,
    };

    TModemWindow(const TCallContext& context, IModemView& view, ICallOwner* owner, bool unattended);
    ~TModemWindow() override;
    TModemWindow(const TModemWindow&) = delete;
    TModemWindow& operator=(const TModemWindow&) = delete;

    // True when the port is open; on failure the port's message was shown (unless unattended),
    // naming the device and why it could not be opened.
    bool OpenPort(std::string_view commParams, bool xonXoff, bool rtsCts, bool direct);
    void Dial(std::optional<std::string> number);
    void AddResponse(std::string_view pattern, int key, std::function<void()> handler);
    // Removes the first registration with `key` (deferred to the end of the byte while one is
    // being dispatched).
    void RemoveResponse(int key);
    void SetDeadline(uint32_t seconds, std::function<void()> handler) {
        SetDeadlineMs(seconds * 1000, std::move(handler));
    }
    void SetDeadlineMs(uint32_t ms, std::function<void()> handler);
    void CancelDeadline();
    void StartHangup(std::function<void()> done);
    // 0 when the transfer was handed over (commState 5 or 6, the receive loop stopped until it
    // ends), or the runner's failure code.
    int StartFileTransfer(bool upload, int protocol, std::optional<std::string> fileName);
    int Transmit(std::string_view text);
    int TransmitChar(uint8_t c);
    void SendBreak(uint32_t ms);

    // The cancel notification.
    virtual void Cancel();
    // The close check and the close; false when the window refused to close.
    bool CloseWindow();
    virtual bool CanClose() const;

    // The receive loop; the window posts it to itself.
    void CommNotify();

    CommState State() const { return state_; }
    bool Closed() const { return closed_; }
    bool Unattended() const { return unattended_; }
    // True while one of the window's operations is on the stack (the owner frees it only after).
    bool InUse() const { return depth_ > 0; }
    TModem* Link() const { return link_.get(); }
    IModemView& View() const { return view_; }
    const TCallContext& Context() const { return context_; }
    size_t ResponseCount() const { return responses_.size(); }
    std::optional<uint32_t> Deadline() const { return deadline_; }
    void SetStateChanged() { stateChanged_ = true; }
    // The transfer of this call: its counters for a progress display, and its Cancel.
    TTransferRunner& Runner() { return runner_; }

    // ITransferHost
    std::string Caption() const override;
    void SetCaption(std::string_view caption) override;
    void TransferFinished(bool success) override;

  protected:
    // Notifications for the subclasses.
    virtual void DialResult(bool connected) {}
    virtual void TextReceived(const uint8_t* bytes, size_t count) {}
    virtual void SendQueueLow() {}
    virtual void CarrierLost() {}
    virtual void StatusChangeCheck();
    // Called once the window has closed, before the owner is told (the terminal writes its log).
    virtual void OnClosed() {}

    // A message box from the string table; only the beep when unattended.
    void ShowMessage(int messageId, int captionId, unsigned style);
    // "Cannot open port" with the port's message and the device with the cause (who holds it,
    // a missing permission, no such device); unattended only the beep. The owner hears of it as
    // a fault whose text names the port too ("COM1 (/dev/ttyS0) is in use by process N").
    void ShowPortFailure(int code, int portNumber);
    ICallOwner* Owner() const { return owner_; }
    bool Closing() const { return closing_; }

    // The call's recorder, or null when the call is not recorded.
    TSessionRecorder* Recorder() const { return recorder_.get(); }
    // Keeps the window alive while its operation runs (see InUse).
    struct TUse {
        explicit TUse(TModemWindow& w) : w(w) { ++w.depth_; }
        ~TUse() { --w.depth_; }
        TModemWindow& w;
    };

  private:
    void PostCommNotify();
    bool LoopActive() const;
    // One pass of the receive loop; returns whether it did anything.
    bool Pass();
    size_t Feed(const uint8_t* bytes, size_t count);
    void RunDeadline();
    void InitStep();
    void FinishInit();
    void RemoveDialResponses();
    void OnConnect();
    void OnDialFailure(bool forgetNumber);
    void OnBusy();
    void HangupStep1();
    void HangupStep2();
    void HangupStep3();
    void SwitchXonXoff();
    void ShutDownPort();
    // Waits `ms` dispatching events (the port's slices in between).
    void WaitDispatching(uint32_t ms);

    TCallContext context_;
    IModemView& view_;
    ICallOwner* owner_;
    bool unattended_;

    CommState state_ = CommState::Idle;
    std::shared_ptr<TCommPort> port_;
    std::unique_ptr<TModem> link_;
    std::vector<uint8_t> receiveBuffer_;
    int receiveThreshold_ = -1, sendThreshold_ = -1;
    int savedReceiveThreshold_ = -1, savedSendThreshold_ = -1;
    uint32_t stableCount_ = 0;
    uint32_t stableSince_ = 0;

    std::optional<uint32_t> deadline_;
    std::function<void()> deadlineHandler_;

    std::vector<std::unique_ptr<TCommEvt>> responses_;
    std::vector<TCommEvt*> pendingRemovals_;
    bool dispatching_ = false;
    bool stateChanged_ = false;

    std::string initString_;
    size_t initCursor_ = 0;
    bool initDone_ = false;
    bool dialPending_ = false;
    std::optional<std::string> phoneNumber_;
    int redialsLeft_ = -1;
    bool redialsRead_ = false;
    int hangupStep_ = 0;
    std::function<void()> hangupDone_;
    bool direct_ = false;
    bool xonXoff_ = false;
    bool closing_ = false;
    bool closed_ = false;
    bool inLoop_ = false;
    bool notifyPosted_ = false;
    int depth_ = 0;
    std::shared_ptr<bool> alive_;

    std::unique_ptr<TSessionRecorder> recorder_;
    TTransferRunner runner_;
};

}  // namespace tarnel
