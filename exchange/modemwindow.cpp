/*
 * Runs one call over a serial port from opening the line to hanging up, driven by the text that
 * comes in and by a single deadline. OpenPort builds the port, an optional recording wrapper and
 * the modem link, starts the init string and posts CommNotify. That loop reads bytes, matches them
 * against the registered responses, runs the deadline and dispatches events, while the handlers
 * move state_ along. A file transfer switches the loop off until TransferFinished posts it again.
 * CloseWindow releases the line, saves the recording and posts the end of the call to the owner.
 */
#include "exchange/modemwindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cpp_all/commerror.h"
#include "cpp_all/wincommport.h"
#include "exchange/callowner.h"
#include "exchange/modemport.h"
#include "exchange/modemview.h"
#include "exchange/recordingport.h"
#include "platform/asidework.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/messagebox.h"
#include "platform/portcheck.h"
#include "platform/settings.h"
#include "platform/stringids.h"
#include "platform/strings.h"

namespace tarnel {
namespace {

// Codes without a text of their own, such as CommError::Failed, fall back to the DefaultParams
// message.
int PortMessageFor(int code) {
    switch (code) {
        case CommError::NotAvailable:
            return StringId::InvalidPort;
        case CommError::BadBaud:
            return StringId::BadBaud;
        case CommError::BadDataBits:
            return StringId::BadByteSize;
        case CommError::InUse:
            return StringId::PortInUse;
        case CommError::NoMemory:
            return StringId::OutOfMemory;
        default:
            return StringId::DefaultParams;
    }
}

// Flow types of the line monitor.
constexpr int kFlowXon = 1, kFlowRts = 4, kFlowCts = 11;

}  // namespace

TModemWindow::TModemWindow(const TCallContext& context, IModemView& view, ICallOwner* owner,
                           bool unattended)
    : context_(context),
      view_(view),
      owner_(owner),
      unattended_(unattended),
      alive_(std::make_shared<bool>(true)),
      recorder_(context.recordSession ? std::make_unique<TSessionRecorder>(*context.clock)
                                      : nullptr),
      runner_(*context.loop, *this) {}

// The flag goes down first, so that a posted event still in the queue returns without touching the
// window. The link refers to the port and is therefore released before it.
TModemWindow::~TModemWindow() {
    *alive_ = false;
    link_.reset();
    port_.reset();
}

// An unattended call beeps instead of opening a box, which would wait for a user who is not there.
// Without a box nothing happens.
void TModemWindow::ShowMessage(int messageId, int captionId, unsigned style) {
    if (!context_.box) return;
    if (unattended_)
        context_.box->Beep(BeepFor(style));
    else
        ShowResourceMessage(*context_.box, messageId, captionId, style);
}

// Reads the details from port_, so it has to run before the failed port is released. For a port
// number out of range there is no port, and the message stands alone.
void TModemWindow::ShowPortFailure(int code, int portNumber) {
    std::string message(LoadString(PortMessageFor(code)));
    std::string detail;
    std::string named;  // the same, with the port's name in front of its device
    bool inUse = code == CommError::InUse;
    TCommPort* open = port_.get();
    // A recording port hides the real one, and the open failure and device name are known to the
    // inner port.
    if (auto* recording = dynamic_cast<TRecordingPort*>(open)) open = &recording->Inner();
    if (auto* port = dynamic_cast<TWinCommPort*>(open)) {
        const TPortCheck& check = port->OpenFailure();
        inUse = inUse || check.state == PortState::InUse;
        detail = check.state != PortState::Free ? DescribePortCheck(check) : port->Device();
        std::string com = "COM" + std::to_string(portNumber) + " (" + port->Device() + ")";
        // Puts the COM name in front without naming the device twice: for port 1 on /dev/ttyS0, a
        // detail "/dev/ttyS0 is locked" becomes "COM1 (/dev/ttyS0) is locked". A detail that
        // starts otherwise follows after a colon.
        named = detail.starts_with(port->Device()) ? com + detail.substr(port->Device().size())
                                                   : com + ": " + detail;
    }
    // The owner gets the fault even when there is no box or the call is unattended.
    if (owner_)
        owner_->CallFaultNotify(
            *this, {inUse ? CallFaultKind::PortInUse : CallFaultKind::PortFailed,
                    std::string(LoadString(StringId::CannotOpenPort)) + ": " + message +
                        (named.empty() ? "" : ": " + named)});
    if (!context_.box) return;
    if (unattended_)
        context_.box->Beep(BeepKind::Exclamation);
    else
        ShowComposedMessage(*context_.box, detail.empty() ? message : message + "\r\n\r\n" + detail,
                            StringId::CannotOpenPort, MB::IconExclamation);
}

std::string TModemWindow::Caption() const {
    return view_.Caption();
}

void TModemWindow::SetCaption(std::string_view caption) {
    view_.SetCaption(caption);
}

bool TModemWindow::OpenPort(std::string_view commParams, bool xonXoff, bool rtsCts, bool direct) {
    TUse use(*this);
    std::string params(commParams.substr(0, 255));
    int portNumber = 1;
    std::sscanf(params.c_str(), "COM%d:", &portNumber);
    long baud = 2400;
    char parity = 'N';
    int dataBits = 8, stopBits = 1, ignored = 0;
    // Fields that are missing keep the defaults above: "COM2:9600" gives port 2 at 9600 baud with
    // parity N, 8 data bits and 1 stop bit.
    std::sscanf(params.c_str(), "COM%d:%ld,%c,%d,%d", &ignored, &baud, &parity, &dataBits,
                &stopBits);

    int code = 0;
    if (portNumber < 1 || portNumber > TCommPort::kPorts) {
        code = CommError::NotAvailable;
    } else {
        int index = portNumber - 1;
        if (context_.portFactory)
            port_ = context_.portFactory(index);
        else
            port_ = std::make_shared<TModemPort>(
                static_cast<uint16_t>(index), *context_.loop,
                context_.settings ? &context_.settings->Profile() : nullptr, *context_.clock);
        if (!port_)
            code = CommError::NoMemory;
        else
            code = port_->LastError();
    }
    if (code == 0 && recorder_) {
        recorder_->Start();
        // The wrapper has to be in place before the link is built on *port_, otherwise the link
        // would bypass the recording.
        port_ = std::make_shared<TRecordingPort>(port_, *recorder_);
    }
    if (code == 0) {
        link_ = std::make_unique<TModem>(*port_);
        code = port_->SetParams(static_cast<int32_t>(baud), parity, dataBits, stopBits);
        // A positive answer from SetParams counts as success; a negative one fails the opening.
        if (code > 0) code = 0;
        if (code == 0 && link_->Settings())
            link_->Settings()->Apply(static_cast<int32_t>(baud), parity, dataBits, stopBits);
    }
    if (code != 0) {
        ShowPortFailure(code, portNumber);
        link_.reset();
        port_.reset();
        return false;
    }
    receiveBuffer_.assign(kReceiveBuffer, 0);
    link_->FlushInput(0);
    link_->FlushOutput();
    link_->Monitor()->SetDtr(1);
    link_->Monitor()->SetRts(1);
    xonXoff_ = xonXoff;
    direct_ = direct;
    if (rtsCts) link_->Monitor()->SetFlow(kFlowRts, kFlowCts);
    receiveThreshold_ = savedReceiveThreshold_ = kReceiveThreshold;
    // A threshold of -1 switches its direction off. With both at -1 LoopActive is false and the
    // loop ends.
    sendThreshold_ = savedSendThreshold_ = -1;
    PostCommNotify();

    initString_ = context_.settings ? context_.settings->GetString(Setting::ModemInitString)
                                    : std::string(kDefaultModemInitString);
    if (initString_.size() > 127) initString_.resize(127);
    if (recorder_) {
        recorder_->Meta("init", initString_);
        recorder_->Meta("direct", direct ? "1" : "0");
    }
    initCursor_ = 0;
    // A direct line has no modem to initialise or dial, so it is online at once. DialResult(true)
    // then runs before OpenPort has returned.
    if (direct_) {
        initDone_ = true;
        SwitchXonXoff();
        state_ = CommState::Online;
        DialResult(true);
    } else {
        InitStep();
    }
    return true;
}

// Software flow control is held back until the init string is through, and until the connection
// stands when a dial was already waiting.
void TModemWindow::SwitchXonXoff() {
    if (xonXoff_ && link_) link_->Monitor()->SetFlow(kFlowXon, kFlowXon);
}

// Sends the init string up to the next wait and is called again to go on from initCursor_. '!'
// sends a carriage return, '|' sends one and waits for OK, '~' adds one to the pause. With
// "ATZ|~~ATM0!" the first step sends "ATZ" and waits for OK, the second finds two '~' and sets a
// deadline of 2, the third sends "ATM0" and finishes.
void TModemWindow::InitStep() {
    CancelDeadline();
    // The step may have been started by OK or by the deadline. Both are withdrawn, so that the one
    // left over cannot start a further step.
    RemoveResponse(kInitOk);
    if (!link_) return;
    std::string out;
    int pauses = 0;
    bool waitOk = false;
    while (initCursor_ < initString_.size()) {
        char c = initString_[initCursor_];
        if (c == '!') {
            out += '\r';
        } else if (c == '|') {
            out += '\r';
            ++initCursor_;
            waitOk = true;
            break;
        } else if (c == '~') {
            ++pauses;
        } else {
            // Text after a pause belongs to the next step; the cursor stays on this character.
            if (pauses > 0) break;
            out += c;
        }
        ++initCursor_;
    }
    if (!out.empty()) link_->Transmit(out);
    if (waitOk) {
        AddResponse("OK\\n", kInitOk, [this] { InitStep(); });
        // No OK: the call fails like a dial failure, without redialling.
        SetDeadline(kInitOkSeconds, [this] {
            RemoveResponse(kInitOk);
            state_ = CommState::Idle;
            DialResult(false);
        });
    } else if (pauses > 0) {
        SetDeadline(static_cast<uint32_t>(pauses), [this] { InitStep(); });
    } else {
        FinishInit();
    }
}

// A Dial that came during the init string left its number in phoneNumber_, so it is repeated here
// without one.
void TModemWindow::FinishInit() {
    initDone_ = true;
    if (dialPending_) {
        dialPending_ = false;
        Dial(std::nullopt);
    } else {
        SwitchXonXoff();
    }
}

// A number is taken only while none is remembered, so redials and a postponed dial pass nullopt.
// It is stored before the checks below, because a dial that comes too early must keep it for
// FinishInit. Outside Idle and RedialWait the call does nothing more.
void TModemWindow::Dial(std::optional<std::string> number) {
    TUse use(*this);
    if (!phoneNumber_ && number) phoneNumber_ = std::move(number);
    if (!initDone_) {
        dialPending_ = true;
        return;
    }
    if (state_ != CommState::Idle && state_ != CommState::RedialWait) return;
    if (!link_ || !phoneNumber_) return;
    // A redial arrives here with the four responses of the previous attempt still registered,
    // since OnBusy leaves them in place. Without this they would be there twice.
    RemoveDialResponses();
    AddResponse("BUSY", kBusy, [this] { OnBusy(); });
    AddResponse("NO CARRIER", kNoCarrier, [this] { OnDialFailure(false); });
    AddResponse("NO DIALTONE", kNoDialtone, [this] { OnDialFailure(true); });
    AddResponse("CONNECT", kConnect, [this] { OnConnect(); });
    // Silence from the modem is treated like BUSY and uses up a redial.
    SetDeadline(kDialSeconds, [this] { OnBusy(); });
    if (recorder_) recorder_->Dial(*phoneNumber_);
    link_->ToneDial(*phoneNumber_);
    link_->Send();
    state_ = CommState::Dialing;
    // The count is read once per window and not refreshed by later dials. With a count of 2, a
    // line that stays busy is dialled three times.
    if (!redialsRead_) {
        redialsRead_ = true;
        redialsLeft_ = context_.settings ? context_.settings->GetInt(Setting::RedialCount) : 0;
        if (recorder_) recorder_->Meta("redials", std::to_string(redialsLeft_));
    }
}

void TModemWindow::RemoveDialResponses() {
    for (int key : {kBusy, kNoCarrier, kNoDialtone, kConnect}) {
        size_t before;
        do {
            // RemoveResponse takes out one entry per call, so it is repeated until the number of
            // live entries stops falling. During Feed a removal is only noted, leaving responses_
            // at its size; hence the pending ones are subtracted.
            before = responses_.size() - pendingRemovals_.size();
            RemoveResponse(key);
        } while (responses_.size() - pendingRemovals_.size() < before);
    }
}

void TModemWindow::OnConnect() {
    if (state_ != CommState::Dialing) return;
    RemoveDialResponses();
    CancelDeadline();
    SwitchXonXoff();
    state_ = CommState::Online;
    if (recorder_) recorder_->Event(SessionEvent::Connected);
    DialResult(true);
}

// Forgetting the number lets the next Dial bring another one. After NO CARRIER the old number is
// kept, and a new one would be ignored.
void TModemWindow::OnDialFailure(bool forgetNumber) {
    if (state_ != CommState::Dialing) return;
    RemoveDialResponses();
    CancelDeadline();
    if (forgetNumber) phoneNumber_.reset();
    state_ = CommState::Idle;
    if (recorder_) recorder_->Event(SessionEvent::NoConnection);
    DialResult(false);
}

void TModemWindow::OnBusy() {
    if (state_ != CommState::Dialing) return;
    if (redialsLeft_ != 0) {
        --redialsLeft_;
        if (link_) link_->Transmit("\r");  // the modem abandons the dial
        SetDeadline(kRedialSeconds, [this] { Dial(std::nullopt); });
        // In this state the response handlers return at their check for Dialing, so whatever the
        // modem answers to the abandoned dial does not end the call.
        state_ = CommState::RedialWait;
        return;
    }
    OnDialFailure(true);
}

void TModemWindow::AddResponse(std::string_view pattern, int key, std::function<void()> handler) {
    responses_.push_back(std::make_unique<TCommEvt>(pattern, key, std::move(handler), this));
}

// Removes the first live entry with this key. While Feed is dispatching, the entry is only marked:
// its handler may be the very one running, and Feed's index must stay valid.
void TModemWindow::RemoveResponse(int key) {
    for (size_t i = 0; i < responses_.size(); ++i) {
        TCommEvt* e = responses_[i].get();
        if (e->Key() != key) continue;
        if (std::find(pendingRemovals_.begin(), pendingRemovals_.end(), e) !=
            pendingRemovals_.end())
            continue;
        if (dispatching_)
            pendingRemovals_.push_back(e);
        else
            responses_.erase(responses_.begin() + static_cast<long>(i));
        return;
    }
}

// There is one deadline at a time; setting a new one replaces the old one together with its
// handler.
void TModemWindow::SetDeadlineMs(uint32_t ms, std::function<void()> handler) {
    deadline_ = context_.clock->TickCount() + ms;
    deadlineHandler_ = std::move(handler);
}

void TModemWindow::CancelDeadline() {
    deadline_.reset();
    deadlineHandler_ = nullptr;
}

void TModemWindow::RunDeadline() {
    if (!deadline_ || !TickReached(*deadline_, context_.clock->TickCount())) return;
    deadline_.reset();
    // The handler is moved out and the fields are cleared before it runs, because it may set the
    // next deadline, as InitStep does. Clearing afterwards would wipe that out.
    std::function<void()> handler = std::move(deadlineHandler_);
    deadlineHandler_ = nullptr;
    if (handler) handler();
}

// hangupStep_ is 1 during the silence before the escape, 2 while waiting for its OK, 3 while
// waiting for the line to drop, and 0 when finished. A direct line has no modem to command and
// goes straight to 3. The steps are run by deadlines and responses, so CommNotify's loop must
// still be going.
void TModemWindow::StartHangup(std::function<void()> done) {
    TUse use(*this);
    state_ = CommState::HangingUp;
    hangupDone_ = std::move(done);
    if (direct_) {
        hangupStep_ = 3;
        SetDeadline(1, [this] { HangupStep3(); });
    } else {
        hangupStep_ = 1;
        SetDeadline(kGuardSeconds, [this] { HangupStep1(); });
    }
}

void TModemWindow::HangupStep1() {
    // The Hayes escape stands without a carriage return and needs silence around it, which the
    // guard time before this step provides.
    if (link_) link_->Transmit("+++");
    AddResponse("OK\\n", kHangupOk, [this] {
        // One response serves two answers: the OK to the escape leads to step 2, the OK to the
        // hang-up command, when hangupStep_ is already 3, to step 3.
        if (hangupStep_ == 2)
            HangupStep2();
        else if (hangupStep_ == 3)
            HangupStep3();
    });
    SetDeadline(kHangupOkSeconds, [this] { HangupStep2(); });
    hangupStep_ = 2;
}

void TModemWindow::HangupStep2() {
    if (hangupStep_ != 2) return;
    if (link_) {
        link_->Hangup();
        link_->Send();
    }
    // The modem reports the line dropped, so lowering DTR and the wait of step 3 are skipped.
    AddResponse("NO CARRIER", kHangupNoCarrier, [this] {
        RemoveResponse(kHangupOk);
        RemoveResponse(kHangupNoCarrier);
        CancelDeadline();
        hangupStep_ = 0;
        // Calls a copy, since the callback may lead to the window and its hangupDone_ being
        // destroyed.
        if (auto done = hangupDone_) done();
    });
    SetDeadline(kHangupCarrierSeconds, [this] { HangupStep3(); });
    hangupStep_ = 3;
}

void TModemWindow::HangupStep3() {
    if (hangupStep_ != 3) return;
    // Cleared before the dispatching wait below, so that a second trigger returns at the check
    // above.
    hangupStep_ = 0;
    CancelDeadline();
    RemoveResponse(kHangupOk);
    RemoveResponse(kHangupNoCarrier);
    if (link_) {
        link_->Monitor()->Refresh();
        link_->Monitor()->SetDtr(0);
    }
    // Keeps DTR low for a second, giving the modem time to notice, before the callback runs.
    WaitDispatching(1000);
    if (auto done = hangupDone_) done();
}

// Waits while events go on being dispatched. The time is checked before each dispatch, so a steady
// stream of events cannot prolong the wait without end. The port is looked at afresh in every
// round because an event may have closed it.
void TModemWindow::WaitDispatching(uint32_t ms) {
    IClock& clock = *context_.clock;
    uint32_t start = clock.TickCount();
    for (;;) {
        uint32_t elapsed = TicksElapsed(start, clock.TickCount());
        if (elapsed >= ms) return;
        if (context_.loop->DispatchOne()) continue;
        if (!port_ || port_->Idle() < 0) return;
        port_->Sleep(std::min(kPollSliceMs, ms - elapsed));
    }
}

// Starts the transfer and returns; its end arrives through TransferFinished. If the start fails,
// the thresholds and state are untouched and the text loop carries on.
int TModemWindow::StartFileTransfer(bool upload, int protocol,
                                    std::optional<std::string> fileName) {
    TUse use(*this);
    if (!link_) return CommError::Failed;
    savedReceiveThreshold_ = receiveThreshold_;
    savedSendThreshold_ = sendThreshold_;
    if (recorder_) recorder_->TransferStart(upload, protocol);
    int rc = context_.transferStandIn ? context_.transferStandIn(upload, protocol, fileName)
             : upload ? runner_.Send(*link_, protocol, fileName.value_or(std::string()))
                      : runner_.Receive(*link_, protocol, std::move(fileName));
    if (rc != 0) {
        if (recorder_) recorder_->TransferEnd(false, rc);
        return rc;
    }
    // Takes the text loop off the line, so that it does not read bytes meant for the transfer.
    receiveThreshold_ = sendThreshold_ = -1;
    state_ = upload ? CommState::Sending : CommState::Receiving;
    return 0;
}

void TModemWindow::TransferFinished(bool success) {
    TUse use(*this);
    // Must precede CloseWindow, which refuses to close while the state is Sending or Receiving.
    state_ = CommState::Online;
    if (recorder_) recorder_->TransferEnd(success, runner_.Result());
    if (closing_) {
        CloseWindow();
        return;
    }
    receiveThreshold_ = savedReceiveThreshold_;
    sendThreshold_ = savedSendThreshold_;
    // The loop ended when the transfer began, so it has to be posted anew.
    PostCommNotify();
}

int TModemWindow::Transmit(std::string_view text) {
    return link_ ? link_->Transmit(text) : CommError::Failed;
}

int TModemWindow::TransmitChar(uint8_t c) {
    return link_ ? link_->Transmit(std::string_view(reinterpret_cast<const char*>(&c), 1))
                 : CommError::Failed;
}

void TModemWindow::SendBreak(uint32_t ms) {
    if (link_) link_->Monitor()->SendBreak(ms);
}

// Several requests before the event runs merge into one. The event may outlive the window and
// therefore checks the flag before touching a member.
void TModemWindow::PostCommNotify() {
    if (notifyPosted_) return;
    notifyPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    context_.loop->Post([this, alive] {
        auto a = alive.lock();
        if (!a || !*a) return;
        notifyPosted_ = false;
        CommNotify();
    });
}

bool TModemWindow::LoopActive() const {
    return link_ && !closed_ && (receiveThreshold_ != -1 || sendThreshold_ != -1) &&
           state_ != CommState::Sending && state_ != CommState::Receiving;
}

// One posted event keeps this loop going as long as LoopActive holds. Pass dispatches other events
// from inside it, so a nested notification must return at inLoop_.
void TModemWindow::CommNotify() {
    if (inLoop_) return;
    TUse use(*this);
    inLoop_ = true;
    stableCount_ = 0;
    while (LoopActive()) {
        if (Pass()) continue;
        // Nothing happened: block on the port for a slice (or until the deadline).
        if (!LoopActive()) break;
        if (port_->Idle() < 0) {
            if (recorder_) recorder_->Event(SessionEvent::LineGone);
            Cancel();
            break;
        }
        if (!LoopActive()) break;
        TCommPortStatus st;
        port_->GetStatus(st);
        if (st.inQueue > 0) {
            // Bytes are waiting but too few to be read yet. Sleeping just past kStableMs lets the
            // next pass see whether their number has stayed the same.
            port_->Sleep(kStableMs + 1);
        } else {
            uint32_t wait = kPollSliceMs;
            if (deadline_) {
                // The signed difference copes with a wrapped tick counter and an overdue deadline:
                // 5 ms late gives -5, which is clamped to a wait of 1.
                int32_t left = static_cast<int32_t>(*deadline_ - context_.clock->TickCount());
                wait = static_cast<uint32_t>(std::clamp<int32_t>(left, 1, kPollSliceMs));
            }
            port_->WaitInput(wait);
        }
    }
    inLoop_ = false;
}

// Answers whether something was done, in which case the loop goes round again without blocking.
bool TModemWindow::Pass() {
    bool did = false;
    TLineMonitor* monitor = link_->Monitor();
    monitor->Refresh();
    bool status = monitor->DcdChanged() == 1;
    TCommPortStatus st;
    link_->Status(st);
    uint32_t waiting = st.inQueue;
    bool receive = false;
    uint32_t now = context_.clock->TickCount();
    if (receiveThreshold_ >= 0 && waiting > 0) {
        // Input is read when it reaches the threshold or has stopped growing. With 3 bytes below
        // the threshold, the first pass notes the count and the time; a fourth byte restarts the
        // clock, while 3 bytes still there more than kStableMs later are read.
        if (waiting >= static_cast<uint32_t>(receiveThreshold_)) {
            receive = true;
        } else if (waiting != stableCount_) {
            stableCount_ = waiting;
            stableSince_ = now;
        } else if (TicksElapsed(stableSince_, now) > kStableMs) {
            receive = true;
        }
    }
    // A threshold of 0 asks for an empty send queue.
    bool send = sendThreshold_ >= 0 && static_cast<uint32_t>(sendThreshold_) >= st.outQueue;
    if ((status || receive || send) && state_ != CommState::Sending &&
        state_ != CommState::Receiving) {
        if (status) StatusChangeCheck();
        // The status check above may have closed the window and released the link.
        if (receive && link_) {
            stableCount_ = 0;
            int n = link_->ReadAvailable(receiveBuffer_.data(), static_cast<int>(std::min<uint32_t>(
                                                                    waiting, kReceiveBuffer - 8)));
            if (n > 0) {
                did = true;
                receiveBuffer_[static_cast<size_t>(n)] = 0;
                TextReceived(receiveBuffer_.data(), static_cast<size_t>(n));
                // Copy: a handler may close the window and free the buffer.
                std::vector<uint8_t> bytes(receiveBuffer_.begin(), receiveBuffer_.begin() + n);
                size_t used = Feed(bytes.data(), bytes.size());
                // A handler has started a download in the middle of this block, and the bytes
                // after it belong to the transfer. If byte 30 of 40 started it, the last 10 are
                // handed to the runner.
                if (state_ == CommState::Receiving && used < bytes.size())
                    runner_.SetLeadIn(
                        std::string(bytes.begin() + static_cast<long>(used), bytes.end()));
            }
        }
        if (send && LoopActive()) SendQueueLow();
    }
    // Comes after the input, so that an answer already received can cancel its time limit before
    // it strikes.
    if (deadline_ && TickReached(*deadline_, context_.clock->TickCount())) {
        did = true;
        RunDeadline();
    }
    if (LoopActive() && context_.loop->DispatchOne()) did = true;
    return did;
}

// Gives each byte to the registered responses and returns how many bytes were used. It stops after
// the byte whose handler starts a download or closes the window.
size_t TModemWindow::Feed(const uint8_t* bytes, size_t count) {
    dispatching_ = true;
    size_t i = 0;
    while (i < count && state_ != CommState::Receiving && !closed_) {
        uint8_t c = bytes[i++];
        // Responses added by a handler lie beyond this count and first see the next byte.
        size_t known = responses_.size();
        for (size_t r = 0; r < known && r < responses_.size(); ++r) {
            TCommEvt* e = responses_[r].get();
            if (std::find(pendingRemovals_.begin(), pendingRemovals_.end(), e) !=
                pendingRemovals_.end())
                continue;
            if (e->Matcher().Feed(c)) {
                e->Matcher().Reset();
                e->Run();
            }
            // The responses further down the list do not get this byte; the flag is cleared once
            // the byte is done.
            if (stateChanged_ || closed_) break;
        }
        // No handler is running here, so the marked entries can be freed.
        for (TCommEvt* e : pendingRemovals_)
            std::erase_if(responses_, [e](const auto& p) { return p.get() == e; });
        pendingRemovals_.clear();
        stateChanged_ = false;
    }
    dispatching_ = false;
    return i;
}

void TModemWindow::StatusChangeCheck() {
    if (!link_) return;
    TLineMonitor* m = link_->Monitor();
    if (m->DcdChanged() != 1) return;
    // Without a connection, or while hanging up, a falling carrier is expected and not reported.
    if (state_ == CommState::Idle || state_ == CommState::Dialing ||
        state_ == CommState::RedialWait || state_ == CommState::HangingUp)
        return;
    if (m->Dcd() != 0) return;
    if (recorder_) recorder_->Event(SessionEvent::CarrierLost);
    CarrierLost();
}

// A running transfer cannot be cut off by closing. The runner is told to cancel, and closing_
// makes TransferFinished close the window afterwards.
void TModemWindow::Cancel() {
    TUse use(*this);
    closing_ = true;
    receiveThreshold_ = sendThreshold_ = -1;
    CancelDeadline();
    if (state_ == CommState::Sending || state_ == CommState::Receiving)
        runner_.Cancel();
    else
        CloseWindow();
}

bool TModemWindow::CanClose() const {
    return state_ != CommState::Sending && state_ != CommState::Receiving;
}

void TModemWindow::ShutDownPort() {
    // A carriage return makes the modem give up the dial, so it is sent while the link still
    // exists.
    if (link_ && (state_ == CommState::Dialing || state_ == CommState::RedialWait))
        link_->Transmit("\r");
    receiveThreshold_ = sendThreshold_ = -1;
    CancelDeadline();
    if (link_) {
        link_->Monitor()->Refresh();
        link_->Monitor()->SetDtr(0);
        link_.reset();
        port_.reset();
        if (recorder_) recorder_->Event(SessionEvent::HungUp);
    }
    initDone_ = false;
    state_ = CommState::Idle;
}

// Answers false while a transfer runs; a repeated call answers true and does nothing.
bool TModemWindow::CloseWindow() {
    if (closed_) return true;
    if (!CanClose()) return false;
    TUse use(*this);
    ShutDownPort();
    // Set before OnClosed and the saving, so that a nested close returns at once.
    closed_ = true;
    responses_.clear();
    pendingRemovals_.clear();
    OnClosed();
    // ShutDownPort has already recorded the hang-up, so it is part of the saved session. A
    // recorder that was not started, as after a failed opening, writes nothing.
    if (recorder_ && recorder_->Started()) {
        // A session with a long download in it takes a while to encode and write.
        TSessionRecorder& recorder = *recorder_;
        if (int err = RunAside(context_.loop,
                               [&recorder, this] { return recorder.Save(context_.dataDirectory); });
            err && owner_)
            owner_->CallFaultNotify(*this,
                                    {CallFaultKind::WriteFailed, std::string(TSessionFile::kName) +
                                                                     " could not be written (" +
                                                                     std::strerror(err) + ")"});
        recorder_.reset();
    }
    view_.Destroy();
    if (owner_) {
        std::weak_ptr<bool> alive = alive_;
        // Posted instead of called, so that the owner is not entered from within the close.
        context_.loop->Post([this, alive] {
            auto a = alive.lock();
            if (a && *a && owner_) owner_->CallFinished(*this);
        });
    }
    return true;
}

}  // namespace tarnel
