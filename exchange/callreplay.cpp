/*
 * Plays a recorded call back through a script window and checks the script's steps against it. Run
 * rebuilds the service, the letters and the port, starts the window and runs the event loop, while
 * the window calls back into the trace and owner methods. StateEntered and CommandRun walk the
 * lists the constructor took from the recording and hand a mismatch to the port, which keeps the
 * divergence. After the loop, Run looks for recorded steps that were not reached.
 */
#include "exchange/callreplay.h"

#include <cstdio>
#include <filesystem>

#include "cpp_all/commerror.h"
#include "cpp_all/xferstatus.h"
#include "exchange/callcontext.h"
#include "exchange/compilescript.h"
#include "exchange/modemview.h"
#include "exchange/replayport.h"
#include "exchange/scriptcommand.h"
#include "exchange/scriptstate.h"
#include "exchange/scriptwindow.h"
#include "platform/atomicfile.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/simpleeventloop.h"
#include "postoffice/infoserv.h"
#include "postoffice/mailrefs.h"
#include "store/letter.h"
#include "store/letterfile.h"
#include "store/letterhandle.h"

namespace tarnel {
namespace {

std::string Quoted(std::string_view text) {
    return "'" + EscapeBytes(text, 80) + "'";
}

std::string ConfirmText(int what, bool successful) {
    return std::string(ConfirmName(static_cast<ConfirmWhat>(what))) +
           (successful ? " Successful" : " Unsuccessful");
}

// A variable is shown by its name, not its value, while literal text is quoted. A Transmit with
// Number1 of 3 has "(3)" after the command name; a negative number leaves that part out.
std::string Describe(const TScriptCommand& c) {
    std::string out(CommandName(c.Type()));
    switch (c.Type()) {
        case ScriptCommandType::Transmit:
            if (c.Number1() >= 0) out += " (" + std::to_string(c.Number1()) + ")";
            if (c.Variable() != ScriptVariable::None)
                out += " $" + std::string(VariableName(c.Variable()));
            else
                out += " " + Quoted(c.Text().value_or(""));
            return out;
        case ScriptCommandType::Caption:
            return out + " " + Quoted(c.Text().value_or(""));
        case ScriptCommandType::Confirm:
            return out + " " + ConfirmText(static_cast<int>(c.Confirm()), c.Successful());
        case ScriptCommandType::If:
            return out + " " + std::string(ConditionName(c.Condition())) + " Then " +
                   c.Text().value_or("");
        case ScriptCommandType::CreateCC:
            return out + " " + std::to_string(c.Number1()) + " " + std::to_string(c.Number2());
        default:
            return out;
    }
}

}  // namespace

// The session is kept by reference, so it must outlive this object. Its State and Confirm events
// are copied in recorded order; statesSeen_ and confirmsSeen_ index the next entry expected from
// the script.
TCallReplay::TCallReplay(const TSessionFile& session, TTraceLine trace)
    : session_(session), trace_(std::move(trace)) {
    for (const auto& r : session_.records) {
        if (r.type != SessionRecordType::Event) continue;
        if (r.event == SessionEvent::State) states_.push_back(r.bytes);
        if (r.event == SessionEvent::Confirm) confirms_.push_back({r.code, r.flag});
    }
}

TCallReplay::~TCallReplay() = default;

void TCallReplay::Trace(const std::string& text) {
    if (!trace_) return;
    char t[32];
    // Elapsed() counts milliseconds: 12345 becomes 12.345, padded on the left to nine characters
    // so the steps line up.
    std::snprintf(t, sizeof t, "%9.3f  ", clock_.Elapsed() / 1000.0);
    trace_(t + text);
}

void TCallReplay::Diverge(const std::string& what) {
    if (port_) port_->Diverge(what);
}

// Early returns leave ran false and put the reason in error; a divergence is not an error and
// comes back with ran true. The window is declared after the loop, settings, service and letter
// file, so it is destroyed before them.
TReplayResult TCallReplay::Run(const std::string& scriptPath, const std::string& scratch) {
    namespace fs = std::filesystem;
    scratch_ = scratch;
    result_ = {};
    // The script is compiled in the scratch directory, so that not even its ".scc" lands
    // beside the original.
    const std::string scriptName = fs::path(scriptPath).filename().string();
    std::error_code ec;
    fs::copy_file(scriptPath, fs::path(scratch) / scriptName, fs::copy_options::overwrite_existing,
                  ec);
    if (ec) {
        result_.error =
            "cannot copy " + scriptPath + " into the scratch directory: " + ec.message();
        return result_;
    }
    auto script = std::make_unique<TCompiledScript>();
    TCompileOutcome compiled = CompileScript((fs::path(scratch) / scriptName).string(), *script);
    if (!compiled.ready) {
        result_.error = scriptPath + " does not compile";
        for (const auto& m : compiled.messages)
            result_.error += "\nScript Error: " + m.Text();
        return result_;
    }

    TSimpleEventLoop loop(clock_);
    TSettings settings(TProfile((fs::path(scratch) / "tarnelmail.ini").string()));
    const std::string init = session_.Meta("init");
    settings.WriteString(Setting::ModemInitString,
                         init.empty() ? std::string(kDefaultModemInitString) : init);
    settings.WriteInt(Setting::RedialCount, std::atoi(session_.Meta("redials").c_str()));

    TInfoServ service(session_.Meta("service"));
    service.SetText(TInfoServ::kScriptFile, scriptName);
    service.SetText(TInfoServ::kMailAddress, session_.Meta("mailid"));
    service.SetText(TInfoServ::kUsername, session_.Meta("username"));
    service.SetText(TInfoServ::kPassword, session_.Meta("password"));
    service.SetText(TInfoServ::kYourName, session_.Meta("yourname"));
    service.SetText(TInfoServ::kPhone, session_.Meta("phone"));
    // The flag is inverted: a recorded direct of 1 gives 0, and anything else, an empty value
    // included, gives 1.
    service.SetNumber(TInfoServ::kConnect, session_.Meta("direct") == "1" ? 0 : 1);

    // The outgoing letters, as far as the script can see them: receiver, copies and subject.
    TMailRefs refs;
    TLetterFile outgoing("Out Box", (fs::path(scratch) / "replay.let").string(), refs, nullptr);
    outgoing.Open();
    std::vector<TLetterHandle*> handles;
    for (const auto& r : session_.records) {
        if (r.type != SessionRecordType::Letter) continue;
        auto letter = std::make_unique<TLetter>();
        // Entry 0 is the sender, filled from the service, so recipients start one higher: two
        // recorded addresses land in entries 1 and 2.
        letter->SetEntry(0, service.MailAddress(), service.YourName(), &service, nullptr);
        for (size_t i = 0; i < r.addresses.size(); ++i)
            letter->SetEntry(i + 1, r.addresses[i], r.addresses[i], &service, nullptr);
        letter->SetSubject(r.bytes);
        int at = outgoing.Add(letter);
        if (at < 0) {
            result_.error = "cannot write the outgoing letters into the scratch directory";
            return result_;
        }
        handles.push_back(&outgoing.HandleAt(static_cast<size_t>(at)));
    }

    port_ = std::make_unique<TReplayPort>(session_, clock_);
    // state_ moves on with the script, so the state current at the divergence is copied for the
    // final message.
    port_->OnDiverge([this] { divergedState_ = state_; });
    TCallContext context;
    context.loop = &loop;
    context.clock = &clock_;
    context.settings = &settings;
    context.dataDirectory = scratch;
    context.recordSession = false;
    context.trace = this;
    context.portFactory = [this](int) {
        // The window owns the port it is given; the replay keeps looking at the same object.
        return std::shared_ptr<TCommPort>(port_.get(), [](TCommPort*) {});
    };
    context.transferStandIn = [this](bool upload, int protocol,
                                     const std::optional<std::string>& file) {
        return StandInTransfer(upload, protocol, file);
    };
    context.unattendedReport = [this](std::string_view text) {
        Trace("report: " + std::string(text));
    };
    // CallFinished uses this to end loop.Run(), so it is set before the call starts. It refers to
    // the local loop and must not be called after Run returns.
    stop_ = [&loop] { loop.Stop(); };

    TNullModemView view;
    TScriptWindow window(context, view, this, true);
    window_ = &window;
    window.UseScript(std::move(script));
    const bool fetching = session_.Meta("fetching") == "1";
    Trace("call " + service.GetName() + (fetching ? " (fetching)" : "") + ", " +
          std::to_string(handles.size()) + (handles.size() == 1 ? " letter" : " letters") +
          " to deliver");
    if (!window.StartCall(service, &handles, fetching)) {
        result_.error = "the replayed call could not start";
        window_ = nullptr;
        return result_;
    }
    result_.ran = true;
    loop.Run();
    // A call cut short leaves its window to close.
    if (!window.Closed()) {
        // Events still queued after Cancel are dispatched before window_ is cleared, because a
        // queued transfer result is passed on only while window_ still names this window.
        window.Cancel();
        while (loop.DispatchOne()) {
        }
    }
    window_ = nullptr;

    // A run without a mismatch can still have stopped short. Missing states are looked for first,
    // then missing Confirms, then an unfinished port. With four recorded states and two seen, the
    // message names states_[2], the third.
    if (!port_->Divergence()) {
        if (statesSeen_ < states_.size())
            Diverge("the call ended, but the recording went on to state " + states_[statesSeen_]);
        else if (confirmsSeen_ < confirms_.size())
            Diverge("the call ended, but the recording confirmed " +
                    ConfirmText(confirms_[confirmsSeen_].first, confirms_[confirmsSeen_].second));
        else if (!port_->Finished() && !port_->Divergence())
            Diverge("the call ended, but the recording goes on after " +
                    std::to_string(port_->RecordedTime() / 1000.0) + " s");
    }
    result_.virtualMs = clock_.Elapsed();
    if (port_->Divergence()) {
        result_.divergence =
            (divergedState_.empty() ? "before the first state" : "in state " + divergedState_) +
            ": " + *port_->Divergence();
    } else {
        result_.matched = true;
    }
    return result_;
}

// Without a recorded outcome from the port the window gets a failure code at once. A recorded
// failure still returns 0, because the transfer counts as started and its failure arrives later
// through TransferFinished(false).
int TCallReplay::StandInTransfer(bool upload, int protocol,
                                 const std::optional<std::string>& file) {
    auto outcome = port_->StartTransfer(upload, protocol);
    if (!outcome) return CommError::Failed;
    Trace(std::string(upload ? "upload" : "download") + " (" + TXferStatus::ProtocolName(protocol) +
          ") replayed: " +
          (outcome->success ? "done" : "failed, code " + std::to_string(outcome->code)) +
          (!upload && outcome->success
               ? ", " + std::to_string(outcome->file.size()) + " bytes received"
               : ""));
    if (!upload && outcome->success) {
        // The file is written before the result is posted, so it is in place when the script hears
        // that the download is done. Without a file name it goes to mail.tmp in the scratch
        // directory.
        const std::string path = file.value_or(scratch_ + "/mail.tmp");
        WriteFileAtomically(path, outcome->file.data(), outcome->file.size(), 0600);
    }
    TScriptWindow* window = window_;
    const bool ok = outcome->success;
    // Posting lets this method return its 0 before TransferFinished runs. Run may have cleared
    // window_ by then, so the captured pointer is compared first and used only if it still
    // matches.
    window_->Context().loop->Post([window, ok, this] {
        if (window_ == window) window->TransferFinished(ok);
    });
    return 0;
}

// Returning true tells the window that the outcome was recorded, so a received letter counts as
// stored although it is destroyed when this method is done. EndedEarly concerns no single letter
// and returns before a line is added to confirmed.
bool TCallReplay::CallResultNotify(TModemWindow&, CallResult code, TLetterHandle* handle,
                                   std::unique_ptr<TLetter> letter) {
    std::string line;
    switch (code) {
        case CallResult::Sent:
        case CallResult::Failed: {
            // The loaded letter is used only between Load and Release, so its address and subject
            // are copied into this text. Without a handle, an owner or a loaded letter it stays
            // empty and the line says just "delivered" or "refused".
            std::string about;
            if (handle && handle->Owner())
                if (TLetter* l = handle->Owner()->Load(*handle)) {
                    about = " to " + l->Addresses().Address(TAddress::kRecipient) + " " +
                            Quoted(l->Subject());
                    handle->Owner()->Release(*handle);
                }
            line = std::string(code == CallResult::Sent ? "delivered" : "refused") + about;
            break;
        }
        case CallResult::Received:
            line = "received from " + (letter ? letter->Addresses().Address(0) : "?") + " " +
                   Quoted(letter ? letter->Subject() : "") + ", " +
                   std::to_string(letter ? letter->Text().size() : 0) + " bytes";
            break;
        case CallResult::NotReceived:
            line = "not received";
            break;
        case CallResult::EndedEarly:
            Trace("the call ended early");
            return true;
    }
    Trace("letter confirmed: " + line);
    result_.confirmed.push_back(line);
    return true;
}

void TCallReplay::CallFinished(TModemWindow&) {
    if (stop_) stop_();
}

void TCallReplay::CallFaultNotify(TModemWindow&, const TCallFault& fault) {
    Trace("fault: " + fault.text);
}

// States must come in recorded order, and the index advances only on a match: if the recording
// went A, B, A, then after A and B only A is accepted.
void TCallReplay::StateEntered(const TScriptState& state) {
    Trace("state " + state.Name());
    if (statesSeen_ < states_.size() && states_[statesSeen_] == state.Name()) {
        state_ = state.Name();
        ++statesSeen_;
        return;
    }
    // Diverge is called while state_ still names the state being left, so the report tells where
    // the script was when it took the other turn.
    Diverge("the script went to state " + state.Name() + " where the recording " +
            (statesSeen_ < states_.size() ? "went to state " + states_[statesSeen_]
                                          : std::string("had no further state")));
    state_ = state.Name();
}

void TCallReplay::PatternArmed(std::string_view pattern) {
    Trace("  armed " + Quoted(pattern));
}

void TCallReplay::PatternMatched(std::string_view pattern) {
    Trace("  matched " + Quoted(pattern) + " in " + port_->RecentInput());
}

void TCallReplay::TimeoutFired(const TScriptState& state, int seconds) {
    Trace("  time-out after " + std::to_string(seconds) + " s in state " + state.Name());
}

void TCallReplay::CarrierLossHandled(const TScriptState& state) {
    Trace("  carrier lost in state " + state.Name());
}

// Every command is traced, but only a Confirm is compared with the recording. Both halves of the
// pair must agree: a recorded {1, true} is not met by {1, false}, and the index then stays where
// it is.
void TCallReplay::CommandRun(const TScriptCommand& command) {
    Trace("  " + Describe(command));
    if (command.Type() != ScriptCommandType::Confirm) return;
    const std::pair<int, bool> got{static_cast<int>(command.Confirm()), command.Successful()};
    if (confirmsSeen_ < confirms_.size() && confirms_[confirmsSeen_] == got) {
        ++confirmsSeen_;
        return;
    }
    Diverge("the script confirmed " + ConfirmText(got.first, got.second) + " where the recording " +
            (confirmsSeen_ < confirms_.size()
                 ? "confirmed " +
                       ConfirmText(confirms_[confirmsSeen_].first, confirms_[confirmsSeen_].second)
                 : std::string("confirmed nothing more")));
}

}  // namespace tarnel
