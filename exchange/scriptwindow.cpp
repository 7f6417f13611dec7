/*
 * Runs a compiled script over a call. StartCall prepares the script, the letters and the port, and
 * DialResult enters the start state. From then on GoToState moves between states: EnterState runs
 * a state's commands and then either starts its file transfer or arms its patterns, time-out and
 * carrier-loss target, whose events lead back to GoToState. Texts sent and received pass through
 * the one exchange file, which Confirm files as a letter. running_ guards it all: once EndOfScript
 * or Cancel has cleared it, late events change no state.
 */
#include "exchange/scriptwindow.h"

#include <algorithm>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cpp_all/xferengine.h"
#include "cpp_all/xferresult.h"
#include "cpp_all/xferstatus.h"
#include "exchange/callowner.h"
#include "exchange/compilescript.h"
#include "exchange/kermitsettings.h"
#include "exchange/leftoverreceipts.h"
#include "exchange/scriptcommand.h"
#include "exchange/scriptstate.h"
#include "exchange/scripttrace.h"
#include "platform/asidework.h"
#include "platform/atomicfile.h"
#include "platform/eventloop.h"
#include "platform/messagebox.h"
#include "platform/settings.h"
#include "platform/stringids.h"
#include "postoffice/infoserv.h"
#include "postoffice/mailrefs.h"
#include "store/letter.h"
#include "store/letterfile.h"
#include "store/letterhandle.h"

namespace tarnel {
namespace {

// If chains longer than this let the event loop run once, so that a script that jumps to the
// same state forever can still be aborted.
constexpr unsigned kHopsPerPump = 256;

int EngineFor(TransferProtocol p) {
    switch (p) {
        case TransferProtocol::Xmodem:
            return Protocol::Xmodem;
        case TransferProtocol::Ymodem:
            return Protocol::Ymodem;
        case TransferProtocol::Kermit:
            return Protocol::Kermit;
        case TransferProtocol::Zmodem:
            return Protocol::Zmodem;
        case TransferProtocol::Ascii:
            return Protocol::Ascii;
        // StartTransfer does not start an engine for -1 and goes to the failure target instead.
        default:
            return -1;
    }
}

}  // namespace

TScriptWindow::TScriptWindow(const TCallContext& context, IModemView& view, ICallOwner* owner,
                             bool unattended)
    : TTerminalWindow(context, view, owner, unattended),
      exchange_(context.DataFile(TExchangeFile::kName)),
      area_(context.dataDirectory) {}

TScriptWindow::~TScriptWindow() = default;

bool TScriptWindow::StartCall(const TInfoServ& service, const std::vector<TLetterHandle*>* letters,
                              bool fetching) {
    TUse use(*this);
    service_ = &service;
    SetSecret(service.Password());
    // A preset script is used for one call, as it is moved out here; a later StartCall compiles
    // the service's own script file.
    if (preset_) {
        script_ = std::move(preset_);
    } else {
        script_ = std::make_unique<TCompiledScript>();
        TCompileOptions options;
        options.box = Context().box;
        options.unattended = Unattended();
        options.progress = Context().compileProgress;
        TCompileOutcome outcome =
            CompileScript(Context().DataFile(service.ScriptFile()), *script_, options);
        if (!outcome.imageRejected.empty())
            Note("The compiled script " + outcome.imageRejected +
                 " does not fit its layout and was ignored; " + service.ScriptFile() +
                 " was compiled instead.");
        if (!outcome.ready) {
            ShowMessage(fetching ? StringId::FetchAborted : StringId::DeliveryAborted,
                        StringId::ScriptErrorCaption, MB::IconExclamation);
            return false;
        }
    }
    // A script without a start state is turned down before the port is opened.
    if (!script_->StartState()) return false;
    // Needs the formats of script_, so it follows the compilation. It has to come before the first
    // transfer, because StartTransfer deletes whatever is in the exchange file, and that may be a
    // letter an earlier call received but did not file.
    TakeLeftovers();
    fetching_ = fetching;
    bool direct = service.ConnectKind() == TInfoServ::Connect::Direct;
    letters_.clear();
    nextLetter_ = 0;
    if (letters && !letters->empty()) letters_ = *letters;
    // Without letters the MoreLetters condition is false from the start, so a script can test it
    // before its first NewLetter.
    noMoreLetters_ = letters_.empty();
    // Set before the port is opened and dialled, as GoToState enters no state while it is false.
    // It is taken back when the port does not open.
    running_ = true;
    index_ = 0;
    RecordSetup(service, fetching);
    // The two low bits of Flow() become separate switches: 1 sets the first, 2 the second and 3
    // both.
    bool opened = OpenPort(service.CommParams(), (service.Flow() & 1) != 0,
                           (service.Flow() & 2) != 0, direct);
    if (!opened) {
        running_ = false;
        return false;
    }
    // Opening the port may already have closed the window, hence the second test.
    if (!direct && !Closed()) Dial(service.Phone());
    return true;
}

// Writes what a recording needs to know about the call before anything is sent or received. The
// password goes in as asterisks, one for each of its characters.
void TScriptWindow::RecordSetup(const TInfoServ& service, bool fetching) {
    TSessionRecorder* r = Recorder();
    if (!r) return;
    r->SetSecret(service.Password());
    r->Meta("service", service.GetName());
    r->Meta("username", service.Username());
    r->Meta("yourname", service.YourName());
    r->Meta("mailid", service.MailAddress());
    r->Meta("password", std::string(service.Password().size(), '*'));
    r->Meta("script", service.ScriptFile());
    r->Meta("fetching", fetching ? "1" : "0");
    r->Meta("phone", service.Phone());
    for (TLetterHandle* h : letters_) {
        TLetterFile* file = h->Owner();
        TLetter* letter = file ? file->Load(*h) : nullptr;
        if (!letter) {
            // A letter that cannot be loaded still gets an empty entry, so the entries stay in
            // step with letters_.
            r->Letter({}, {});
            continue;
        }
        std::vector<std::string> addresses;
        for (size_t i = 1; i < letter->Addresses().Count(); ++i)
            addresses.push_back(letter->Addresses().Address(i));
        r->Letter(letter->Subject(), std::move(addresses));
        // Released only after its subject and addresses have been handed to the recorder.
        file->Release(*h);
    }
}

void TScriptWindow::DialResult(bool connected) {
    TUse use(*this);
    if (connected) {
        // With no current state, GoToState enters the start state without leaving another one
        // first.
        currentState_ = nullptr;
        GoToState(script_->StartState());
        return;
    }
    // Cleared before the window is closed, since CanClose refuses while a script is running.
    running_ = false;
    ShowMessage(StringId::DialingFailed, StringId::ModemErrorCaption, MB::IconExclamation);
    Notify(CallResult::EndedEarly, nullptr);
    CloseWindow();
}

// The way into every state. An If command does not call this again but sets pendingState_, and the
// loop follows it, so a long chain of jumps does not deepen the stack. A null target, or an event
// that arrives after the script has ended, does nothing.
void TScriptWindow::GoToState(TScriptState* target) {
    if (!running_ || !target) return;
    SetStateChanged();
    pendingState_ = nullptr;
    if (currentState_) LeaveState(currentState_);
    currentState_ = target;
    EnterState(target);
    unsigned hops = 0;
    // A state left through If has returned from EnterState before its transfer or its patterns, so
    // there is nothing for LeaveState to undo; only a deadline is cancelled. The event dispatched
    // on hop 256, 512 and so on may end the call, which is why running_ is tested on each round.
    while (pendingState_ && running_) {
        CancelDeadline();
        currentState_ = pendingState_;
        pendingState_ = nullptr;
        EnterState(currentState_);
        if (++hops % kHopsPerPump == 0) Context().loop->DispatchOne();
    }
}

// Commands come first, and the rest of the state is set up only when none of them has jumped away
// or ended the script. The ways out are armed last, so none of them belongs to a state that was
// already left.
void TScriptWindow::EnterState(TScriptState* state) {
    if (IScriptTrace* t = Context().trace) t->StateEntered(*state);
    if (TSessionRecorder* r = Recorder()) r->State(state->Name());
    for (const auto& cmd : state->Commands()) {
        if (RunCommand(cmd)) return;
        if (!running_) return;
    }
    // A state with a transfer arms no pattern, time-out or carrier-loss target. It is left through
    // TransferFinished, or through the posted failure when the transfer does not start.
    if (state->Transfer()) {
        StartTransfer(*state);
        return;
    }
    for (const auto& when : state->Whens())
        if (when.Pattern()) RegisterWhen(*when.Pattern(), when.Target());
    if (const TStateTransition* t = state->Timeout()) {
        timeoutTarget_ = t->Target();
        // A negative number of seconds becomes 0 before the conversion to unsigned, where -1 would
        // turn into a wait of more than a century.
        const int seconds = std::max<int>(t->Seconds(), 0);
        SetDeadline(static_cast<uint32_t>(seconds), [this, seconds] {
            if (IScriptTrace* trace = Context().trace; trace && currentState_)
                trace->TimeoutFired(*currentState_, seconds);
            // The target is passed by value, so LeaveState can clear timeoutTarget_ on the way
            // without losing it.
            GoToState(timeoutTarget_);
        });
    }
    if (const TStateTransition* c = state->CarrierLoss()) carrierLossTarget_ = c->Target();
}

// Puts the pattern in the first free slot. The slot's position gives the response its key, and
// LeaveState works out the same key to remove it.
void TScriptWindow::RegisterWhen(const std::string& pattern, TScriptState* target) {
    for (size_t i = 0; i < kSlots; ++i) {
        Slot& s = slots_[i];
        if (s.used) continue;
        s.used = true;
        s.target = target;
        s.pattern = pattern;
        if (IScriptTrace* t = Context().trace) t->PatternArmed(pattern);
        // Holds its own copies of target and pattern, because LeaveState empties the slot while
        // this handler is still at work.
        AddResponse(pattern, kFirstUserKey + static_cast<int>(i), [this, target, pattern] {
            if (IScriptTrace* t = Context().trace) t->PatternMatched(pattern);
            GoToState(target);
        });
        return;
    }
    // With every slot taken the pattern is not armed; the user is warned and the script goes on
    // with those that are.
    ShowMessage(StringId::OutOfPatternSpace, StringId::WarningCaption, MB::Ok);
}

// Undoes what EnterState armed and finishes with the exchange file. It runs before the next
// state's commands, which may already confirm the letter.
void TScriptWindow::LeaveState(TScriptState* state) {
    for (const auto& when : state->Whens()) {
        if (!when.Pattern()) continue;
        for (size_t i = 0; i < kSlots; ++i) {
            Slot& s = slots_[i];
            // Slots are found by pattern text, one for each When. Two Whens with the same text
            // hold two slots, and the break makes each of them free one.
            if (!s.used || s.pattern != *when.Pattern()) continue;
            RemoveResponse(kFirstUserKey + static_cast<int>(i));
            s = Slot{};
            break;
        }
    }
    if (state->Timeout()) {
        timeoutTarget_ = nullptr;
        CancelDeadline();
    }
    if (state->CarrierLoss()) carrierLossTarget_ = nullptr;
    // An uploaded text is of no more use once its state is left. A text captured as plain ASCII
    // may have run on past the letter, so it is cut at the marker here, before Confirm can file
    // it.
    if (const TFileTransfer* t = state->Transfer()) {
        if (t->Direction() == TransferDirection::Upload)
            exchange_.Remove();
        else if (t->Protocol() == TransferProtocol::Ascii && t->Marker())
            exchange_.CutAtMarker(*t->Marker());
    }
}

// Returns true when the rest of the state must not run, because the script jumped, hung up or
// ended. EnterState then returns without arming anything.
bool TScriptWindow::RunCommand(const TScriptCommand& cmd) {
    if (IScriptTrace* t = Context().trace) t->CommandRun(cmd);
    switch (cmd.Type()) {
        case ScriptCommandType::Transmit: {
            std::string text = cmd.Variable() != ScriptVariable::None ? Variable(cmd.Variable())
                                                                      : cmd.Text().value_or("");
            // Number1 is a maximum length: 3 sends "hel" of "hello", 0 sends nothing, and a
            // negative number or one past the end sends the whole text.
            if (cmd.Number1() >= 0 && static_cast<size_t>(cmd.Number1()) < text.size())
                text.resize(static_cast<size_t>(cmd.Number1()));
            if (!text.empty()) Transmit(text);
            return false;
        }
        case ScriptCommandType::Cr:
            Transmit("\r");
            return false;
        case ScriptCommandType::NewLetter:
            NewLetter();
            return false;
        case ScriptCommandType::CreateCC:
            CreateCC(cmd);
            return false;
        case ScriptCommandType::Caption:
            SetCaption(service_->GetName() + ": " + cmd.Text().value_or(""));
            return false;
        case ScriptCommandType::Dial:
            Dial(std::nullopt);
            return false;
        case ScriptCommandType::Hangup:
            Hangup();
            return true;
        case ScriptCommandType::Confirm:
            if (TSessionRecorder* r = Recorder())
                r->Confirm(static_cast<int>(cmd.Confirm()), cmd.Successful());
            if (cmd.Confirm() == ConfirmWhat::LetterSent) {
                if (currentHandle_) {
                    TLetterHandle* h = currentHandle_;
                    // The bundle moves the letter on: its handle is gone after this.
                    currentHandle_ = nullptr;
                    Notify(cmd.Successful() ? CallResult::Sent : CallResult::Failed, h);
                }
                haveExchangeFile_ = false;
            } else if (cmd.Confirm() == ConfirmWhat::LetterReceived) {
                if (cmd.Successful()) {
                    ConfirmReceived();
                } else {
                    ReportFault(CallFaultKind::NotReceived, "a letter was not received");
                    Notify(CallResult::NotReceived, nullptr);
                }
            }
            // The owner is told about the letter during Confirm and may end the call there, so
            // running_ is looked at afresh.
            return !running_;
        case ScriptCommandType::If:
            if (Condition(cmd.Condition())) {
                pendingState_ = cmd.Target();
                // A jump without a resolved target is no jump; the next command runs.
                return pendingState_ != nullptr;
            }
            return false;
        case ScriptCommandType::Exit:
            EndOfScript();
            return true;
        case ScriptCommandType::NextIndex:
            ++index_;
            return false;
        case ScriptCommandType::ClearIndex:
            index_ = 0;
            return false;
        case ScriptCommandType::Break:
            SendBreak(kBreakMs);
            return false;
        default:
            return false;
    }
}

// Without a current letter the letter's variables are empty, whereas a letter whose recipient is
// empty gives kNobody. LetterCC is the piece the last CreateCC built, not the whole list.
std::string TScriptWindow::Variable(ScriptVariable v) const {
    switch (v) {
        case ScriptVariable::ServiceName:
            return service_->GetName();
        case ScriptVariable::YourName:
            return service_->YourName();
        case ScriptVariable::UserName:
            return service_->Username();
        case ScriptVariable::Password:
            return service_->Password();
        case ScriptVariable::MailId:
            return service_->MailAddress();
        case ScriptVariable::LetterDestUserName: {
            if (!currentLetter_) return {};
            std::string a = currentLetter_->Addresses().Address(TAddress::kRecipient);
            return a.empty() ? kNobody : a;
        }
        case ScriptVariable::LetterSubject:
            return currentLetter_ ? currentLetter_->Subject() : std::string();
        case ScriptVariable::LetterCC:
            return ccText_.value_or("");
        case ScriptVariable::LetterFileName:
            return TExchangeFile::kName;
        case ScriptVariable::Index:
            return std::to_string(index_);
        default:
            return {};
    }
}

bool TScriptWindow::Condition(IfCondition c) const {
    switch (c) {
        case IfCondition::Fetching:
            return fetching_;
        case IfCondition::MoreLetters:
            return !noMoreLetters_;
        case IfCondition::LetterCC:
            // Asks for copies not yet taken by CreateCC. After the last piece this is false, while
            // the LetterCC variable still holds that piece.
            return !remainingCC_.empty();
        case IfCondition::True:
            return true;
        default:
            return false;
    }
}

void TScriptWindow::LetterGone(const TLetterHandle* handle) {
    // Done before the search, because NewLetter empties letters_ when it takes the last letter and
    // the handle may be known here alone.
    if (currentHandle_ == handle) currentHandle_ = nullptr;
    auto it = std::find(letters_.begin(), letters_.end(), handle);
    if (it == letters_.end()) return;
    // Keeps the same letter next in line. With A, B, C and nextLetter_ 2, losing A moves C to
    // position 1, and nextLetter_ has to follow.
    if (size_t(it - letters_.begin()) < nextLetter_) --nextLetter_;
    letters_.erase(it);
    if (nextLetter_ >= letters_.size()) {
        noMoreLetters_ = true;
        letters_.clear();
        nextLetter_ = 0;
    }
}

// Makes the next letter current and prepares its list of copies. When none is left, the current
// letter stays as it was.
void TScriptWindow::NewLetter() {
    if (noMoreLetters_ || nextLetter_ >= letters_.size()) {
        noMoreLetters_ = true;
        return;
    }
    currentHandle_ = letters_[nextLetter_++];
    currentLetter_.reset();
    // A copy: the bundle may remove the handle (and the letter it loaded) on Confirm.
    if (TLetterFile* file = currentHandle_->Owner()) {
        if (TLetter* loaded = file->Load(*currentHandle_)) {
            currentLetter_ = std::make_unique<TLetter>(*loaded);
            file->Release(*currentHandle_);
        }
    }
    if (nextLetter_ >= letters_.size()) {
        // Set on taking the last letter, so MoreLetters tells whether another follows the current
        // one. Clearing the list does not touch currentHandle_, which Confirm still needs.
        noMoreLetters_ = true;
        letters_.clear();
        nextLetter_ = 0;
    }
    remainingCC_.clear();
    if (currentLetter_) {
        const TAddress& a = currentLetter_->Addresses();
        // Copies start at entry 2: an address list with a count of 5 gives the three entries 2, 3
        // and 4.
        for (size_t i = 2; i < a.Count(); ++i) {
            std::string s = a.Address(i);
            remainingCC_.push_back(s.empty() ? kNobody : s);
        }
    }
    ccText_.reset();
}

// Takes the next piece from the front of remainingCC_, so a script can send a long list in several
// rounds. Limits of 0 or less do not limit. With a count limit of 2, five copies go out as 2, 2
// and 1.
void TScriptWindow::CreateCC(const TScriptCommand& cmd) {
    const int countLimit = cmd.Number1();
    const int sizeLimit = cmd.Number2();
    const std::string delim = cmd.Text().value_or(",");
    size_t taken = 0;
    size_t size = 1;
    while (taken < remainingCC_.size()) {
        // At least one entry per CreateCC: a limit below the first address would otherwise
        // leave the list unchanged, and "If LETTER.CC" loop forever.
        if (taken > 0 && countLimit > 0 && taken >= static_cast<size_t>(countLimit)) break;
        if (taken > 0 && sizeLimit > 0 && size >= static_cast<size_t>(sizeLimit)) break;
        // Each address counts two more than its length, on top of the starting 1. With a size
        // limit of 20 and addresses of 8 characters, size goes 1, 11, 21 and two are taken. The
        // test comes before the addition, so the last one may pass the limit.
        size += remainingCC_[taken].size() + 2;
        ++taken;
    }
    if (taken == 0) {
        ccText_.reset();
        return;
    }
    bool cutShort = taken < remainingCC_.size();
    std::string text;
    for (size_t i = 0; i < taken; ++i) {
        text += remainingCC_[i];
        if (i + 1 < taken) {
            // The first character of the delimiter stands between addresses, the second after the
            // last one when more remain. With ",+" and a count limit of 2, three copies give
            // "a,b+" and then "c".
            if (!delim.empty()) text += delim[0];
        } else if (cutShort && delim.size() > 1) {
            text += delim[1];
        }
    }
    ccText_ = std::move(text);
    remainingCC_.erase(remainingCC_.begin(), remainingCC_.begin() + static_cast<long>(taken));
}

void TScriptWindow::StartTransfer(const TScriptState& state) {
    const TFileTransfer& t = *state.Transfer();
    successTarget_ = t.SuccessTarget();
    failureTarget_ = t.FailureTarget();
    haveExchangeFile_ = true;
    int protocol = EngineFor(t.Protocol());
    bool upload = t.Direction() == TransferDirection::Upload;
    uploading_ = upload;
    downloaded_ = false;
    // A text left from an earlier transfer must not pass for the result of this one, as
    // ConfirmReceived goes by whether the file exists.
    exchange_.Remove();
    bool ready = true;
    if (upload) {
        std::string text = currentLetter_ ? currentLetter_->Text() : std::string();
        ready = exchange_.WriteUpload(text, t.StripCR(), t.StripLF());
    }
    // A file the sender names is received in the area, never under that name.
    usesArea_ = !upload && (t.Protocol() == TransferProtocol::Ymodem ||
                            t.Protocol() == TransferProtocol::Zmodem ||
                            t.Protocol() == TransferProtocol::Kermit);
    if (usesArea_ && !area_.Open()) {
        ReportFault(CallFaultKind::WriteFailed,
                    "cannot open the receive area " + area_.Path() + ": " + std::strerror(errno));
        ready = false;
    }
    Runner().SetReceiveArea(usesArea_ ? &area_ : nullptr);
    const TKermitSettings kermit =
        TKermitSettings::ForService(Context().settings ? &Context().settings->Profile() : nullptr,
                                    service_ ? service_->Name() : std::string());
    Runner().SetKermitPacketLength(kermit.packetLength);
    Runner().SetKermitWindow(kermit.window);
    Runner().SetKermitStreaming(kermit.streaming);
    Runner().SetKermitMinimalPrefixing(kermit.minimalPrefix);
    int rc = -1;
    if (ready && protocol >= 0) {
        std::optional<std::string> name;
        // Without the area the engine works on the exchange file itself; with it no name is given,
        // and MoveReceivedFile brings the file over afterwards.
        if (!usesArea_) name = exchange_.Path();
        rc = StartFileTransfer(upload, protocol, name);
    }
    transferUpload_ = upload;
    transferProtocol_ = protocol;
    // Also reached with rc still -1, when the upload text could not be written, the area did not
    // open or the protocol has no engine.
    if (rc != 0) {
        ReportFault(CallFaultKind::TransferFailed,
                    std::string(upload ? "the upload" : "the download") + " could not start");
        // The transfer could not start: the state armed nothing, go on as after a failure.
        Context().loop->Post([this, target = failureTarget_] {
            if (running_ && !Closed()) GoToState(target);
        });
        return;
    }
    transferring_ = true;
}

void TScriptWindow::TransferFinished(bool success) {
    TUse use(*this);
    transferring_ = false;
    TTerminalWindow::TransferFinished(success);
    // The window may be closing or the script over by the time a transfer ends; there is then no
    // state to go on to.
    if (Closing() || Closed() || !running_) return;
    if (!success) {
        const int code = Runner().Result();
        // A download that failed on writing or closing the file is reported as trouble on this
        // side, apart from failures of the transfer itself.
        const bool writeFailed =
            !transferUpload_ && (code == XferResult::FileWrite || code == XferResult::FileClose);
        ReportFault(writeFailed ? CallFaultKind::WriteFailed : CallFaultKind::TransferFailed,
                    std::string(transferUpload_ ? "the upload failed: " : "the download failed: ") +
                        std::to_string(code) + " " +
                        TXferStatus::Caption(code, TXferStatus::ProtocolName(transferProtocol_)));
    }
    // A file that arrived but cannot be moved counts as a failed transfer. The move comes first,
    // because the recorder below and the marker cut in LeaveState both work on the exchange file.
    if (success && usesArea_) success = MoveReceivedFile();
    usesArea_ = false;
    if (TSessionRecorder* r = Recorder(); r && success && !uploading_) {
        auto got = RunAside(Context().loop, [this]() -> std::optional<std::string> {
            auto file = ReadWholeFile(exchange_.Path());
            if (!file) return std::nullopt;
            return std::string(file->begin(), file->end());
        });
        if (got) r->TransferFile(std::move(*got));
    }
    // Tells Cancel that the exchange file now holds a received letter that has to be kept.
    downloaded_ = success && !uploading_;
    GoToState(success ? successTarget_ : failureTarget_);
}

bool TScriptWindow::MoveReceivedFile() {
    const std::string got = area_.LastFinished();
    if (got.empty()) return true;  // the sender ended the batch without a file
    // A batch: the script takes the last file through the exchange file, so the ones before it
    // are filed here, each as a letter received on its own; one that cannot be filed is kept
    // aside, a fault of this call.
    TLeftoverReceipts batch(area_, exchange_, Context().dataDirectory,
                            "that came earlier in the same batch", false);
    int filed = batch.TakeFinished(
        script_->Formats(), [this] { return FileExchangeFile() == Filing::Stored; },
        [this](const std::string& text) { ReportFault(CallFaultKind::WriteFailed, text); }, got,
        Runner().NormaliseLineEnds());
    if (filed > 0)
        Note(std::to_string(filed) + (filed == 1 ? " letter" : " letters") +
             " of the batch filed in the In Box");
    const bool normalise = Runner().NormaliseLineEnds();
    // The last file moves only after the batch is filed, since FileExchangeFile reads each earlier
    // letter from this same exchange file.
    int e =
        RunAside(Context().loop, [&] { return area_.MoveOut(got, exchange_.Path(), normalise); });
    if (e == 0) return true;
    ReportFault(CallFaultKind::WriteFailed,
                "the letter just received stays in " + area_.Path() + "/" + got +
                    " (it is filed by the next call): " + std::strerror(e));
    return false;
}

// Files what earlier calls received but did not file. Trouble here goes to Report and not to
// ReportFault, so the owner does not count it as a fault of this call.
void TScriptWindow::TakeLeftovers() {
    TLeftoverReceipts leftovers(area_, exchange_, Context().dataDirectory);
    int filed = leftovers.Sweep(
        script_->Formats(), [this] { return FileExchangeFile() == Filing::Stored; },
        [this](const std::string& text) { Report(text); });
    if (filed > 0)
        Report(std::to_string(filed) + (filed == 1 ? " letter" : " letters") +
               " received by an earlier call filed in the In Box");
}

void TScriptWindow::Report(const std::string& text) {
    Note(text);
    if (Unattended()) {
        if (Context().unattendedReport) Context().unattendedReport(text);
        return;
    }
    if (Context().box)
        ShowComposedMessage(*Context().box, text, StringId::WarningCaption,
                            MB::Ok | MB::IconInformation);
}

void TScriptWindow::ConfirmReceived() {
    if (!haveExchangeFile_ || !exchange_.Exists()) {
        ReportFault(CallFaultKind::NotReceived, "a letter was confirmed but no file was received");
        Notify(CallResult::NotReceived, nullptr);
        return;
    }
    // Cleared before filing, so a second Confirm for the same transfer is reported as not received
    // and does not file the letter twice.
    haveExchangeFile_ = false;
    switch (FileExchangeFile()) {
        case Filing::Stored:
            exchange_.Remove();
            break;
        // The letter was read but not stored, so the text is kept under another name. Unlike the
        // unreadable case it sends no NotReceived.
        case Filing::Refused: {
            const int err = Owner() ? Owner()->LastFilingError() : 0;
            KeepExchangeFile(
                CallFaultKind::WriteFailed,
                (err == ENOSPC ? std::string("no space left on the device")
                 : err ? std::string("the In Box could not be written (") + std::strerror(err) + ")"
                       : std::string("the In Box could not be written")) +
                    " while filing a letter");
            break;
        }
        case Filing::Unreadable:
            KeepExchangeFile(CallFaultKind::NotReceived, "a received letter could not be read");
            Notify(CallResult::NotReceived, nullptr);
            break;
    }
}

// Builds a letter from the exchange file and offers it to the owner. The file itself is left
// alone, so the caller decides by the result whether to remove or keep it.
TScriptWindow::Filing TScriptWindow::FileExchangeFile() {
    // A received file may be many megabytes: reading and converting it is done aside, only the
    // filing itself (the desk's) here.
    TReceivedFields f =
        RunAside(Context().loop, [this] { return exchange_.ScanFields(script_->Formats()); });
    std::string uid = f.uid.value_or(kNobody);
    // The fallbacks build on each other: a missing name becomes the uid, and a missing uid
    // kNobody.
    std::string name = f.name.value_or(uid);
    std::string subject = f.subject.value_or(kNoSubject);
    const TIdxCollTPerson* book = Context().refs ? Context().refs->addressBook : nullptr;
    auto letter = TLetter::MakeReceived(uid, name, service_, book, *Context().clock);
    letter->SetSubject(subject);
    const bool loaded = RunAside(Context().loop, [&] {
        // The oversize way is tried only when the ordinary load fails; the letter is unreadable
        // when both do.
        return letter->LoadTextFromFile(exchange_.Path(), TLetter::kWholeFile) ||
               letter->LoadOversizeText(exchange_.Path(), Context().dataDirectory);
    });
    if (!loaded) return Filing::Unreadable;
    // The letter is given away here whatever the answer. Without an owner nobody can store it,
    // which counts as refused.
    bool stored = Owner() && Owner()->CallResultNotify(*this, CallResult::Received, nullptr,
                                                       std::move(letter));
    return stored ? Filing::Stored : Filing::Refused;
}

// Moves the text out of the way of the next StartTransfer, which would delete it. When no free
// name can be had it stays where it is, and the message says so.
void TScriptWindow::KeepExchangeFile(CallFaultKind kind, const std::string& cause) {
    if (!exchange_.Exists()) return;
    std::string kept = TReceiveArea::RenameToFreeName(exchange_.Path(), Context().dataDirectory);
    ReportFault(kind, cause + (kept.empty() ? "; it stays in " + exchange_.Path()
                                            : "; it is kept as " + kept));
}

void TScriptWindow::ReportFault(CallFaultKind kind, const std::string& text) {
    const std::string line = (service_ ? service_->GetName() + ": " : "") + text;
    Note(line);
    if (Owner()) Owner()->CallFaultNotify(*this, {kind, line});
    // Unattended, the owner prints it (or nobody is told, as the program's polls want).
    if (!Unattended() && Context().box)
        ShowComposedMessage(*Context().box, line, StringId::WarningCaption,
                            MB::Ok | MB::IconInformation);
}

void TScriptWindow::Notify(CallResult code, TLetterHandle* handle,
                           std::unique_ptr<TLetter> letter) {
    if (Owner()) Owner()->CallResultNotify(*this, code, handle, std::move(letter));
}

// Hangs up in steps and may run more than once: StartHangup is given this same method to call, and
// the tests above it then lead to the end. The state's time-out is cancelled first, so that it
// cannot start another state meanwhile.
void TScriptWindow::Hangup() {
    CancelDeadline();
    if (!Link()) {
        EndOfScript();
        return;
    }
    if (State() == CommState::Idle || State() == CommState::HangingUp) {
        SetDeadline(kEndDelaySeconds, [this] { EndOfScript(); });
        return;
    }
    if (service_ && service_->ConnectKind() == TInfoServ::Connect::Direct) {
        EndOfScript();
        return;
    }
    StartHangup([this] { Hangup(); });
}

void TScriptWindow::EndOfScript() {
    TUse use(*this);
    // Exit, Hangup and the delayed end can all lead here; only the first one counts.
    if (ended_) return;
    ended_ = true;
    // Leaving the state removes its patterns and deadline, so nothing armed outlives the script.
    if (currentState_) LeaveState(currentState_);
    currentState_ = pendingState_ = timeoutTarget_ = carrierLossTarget_ = nullptr;
    running_ = false;
    CloseWindow();
}

void TScriptWindow::CarrierLost() {
    TUse use(*this);
    // Set only while a state with a CarrierLoss handler waits. A carrier lost during a file
    // transfer therefore ends the call.
    if (carrierLossTarget_) {
        if (IScriptTrace* t = Context().trace; t && currentState_)
            t->CarrierLossHandled(*currentState_);
        GoToState(carrierLossTarget_);
        return;
    }
    ShowMessage(StringId::CarrierLoss, StringId::ModemErrorCaption, MB::IconExclamation);
    Cancel();
}

// Ends the call early from whatever point it has reached. The script's part is done only while it
// runs, but the base class's Cancel follows in either case.
void TScriptWindow::Cancel() {
    TUse use(*this);
    if (running_) {
        CancelDeadline();
        if (currentState_) LeaveState(currentState_);
        currentState_ = pendingState_ = timeoutTarget_ = carrierLossTarget_ = nullptr;
        // Leaves a transfer that finishes late with no state to go to.
        successTarget_ = failureTarget_ = nullptr;
        Notify(CallResult::EndedEarly, nullptr);
        running_ = false;
        // A received text not filed yet is left for the next call to file; only what we wrote
        // for an upload goes.
        if (haveExchangeFile_ && !downloaded_) exchange_.Remove();
        haveExchangeFile_ = false;
    }
    TTerminalWindow::Cancel();
}

bool TScriptWindow::CanClose() const {
    return !running_ && TTerminalWindow::CanClose();
}

}  // namespace tarnel
