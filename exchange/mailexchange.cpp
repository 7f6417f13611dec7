/*
 * Runs mail calls one service after another, either delivering letters packed into a bundle per
 * service or fetching into the In Box. A run starts in DeliverLetter, DeliverOutBox or
 * StartFetchRun, which fill the service list and the bundles, leave idle mode and make the first
 * call through StartCall. The script window then reports back: CallResultNotify settles each
 * letter, and CallFinished closes the bundle and starts the next call or ends the run. mode_,
 * currentWindow_, currentBundle_ and letters_ are shared by all these steps, so the order in which
 * they are set and cleared matters. Closed windows and bundles are kept until a later StartCall,
 * because they may still be on the stack.
 */
#include "exchange/mailexchange.h"

#include <sys/stat.h>

#include <algorithm>

#include "exchange/exchangedialogs.h"
#include "exchange/exchangeframe.h"
#include "exchange/modemview.h"
#include "exchange/scriptwindow.h"
#include "platform/eventloop.h"
#include "platform/messagebox.h"
#include "platform/settings.h"
#include "platform/stringids.h"
#include "platform/strings.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/mailrefs.h"
#include "store/letter.h"
#include "store/letterfile.h"
#include "store/mailbundle.h"

namespace tarnel {
namespace {

constexpr size_t kDefServiceSize = 80;

}  // namespace

TMailExchange::TMailExchange(const TCallContext& context, IExchangeFrame& frame,
                             IExchangeDialogs* dialogs)
    : context_(context), frame_(frame), dialogs_(dialogs) {}

// The frame must still be alive here, since closing a bundle calls it.
TMailExchange::~TMailExchange() {
    // Whatever is still in a bundle goes back where it came from.
    CloseAllBundles();
    for (auto& c : calls_)
        if (c.window) c.window->CloseWindow();
}

// Without a message box the text is dropped and the caller goes on as if it had been shown.
void TMailExchange::Message(int id, int caption, unsigned style) {
    if (context_.box) ShowResourceMessage(*context_.box, id, caption, style);
}

bool TMailExchange::BusyMessage() {
    if (!Busy()) return false;
    Message(StringId::ModemInUse, StringId::WarningCaption, MB::IconExclamation);
    return true;
}

// True tells that a run was begun, not that its call got through; an abort request answers false.
bool TMailExchange::Command(int id) {
    switch (id) {
        case kDeliverOutBox:
            if (BusyMessage()) return false;
            return DeliverOutBox(false);
        case kFetch: {
            if (BusyMessage()) return false;
            std::vector<std::string> names;
            for (const TInfoServ* s : UsableServices())
                names.push_back(s->GetName());
            if (names.empty()) {
                Message(StringId::NoUsableService, StringId::ErrorCaption, MB::IconExclamation);
                return false;
            }
            if (!dialogs_) return false;
            auto chosen = dialogs_->ChooseServices(names);
            if (!chosen || chosen->empty()) return false;
            return FetchFromServices(*chosen, false, false);
        }
        case kFetchDefault:
            if (BusyMessage()) return false;
            if (FetchFromDefault(false, false)) return true;
            // A refusal because a run is already going is no invalid service, so the error is
            // shown only when idle.
            if (!Busy())
                Message(StringId::InvalidService, StringId::ErrorCaption, MB::IconExclamation);
            return false;
        case kFetchAll:
            if (BusyMessage()) return false;
            if (FetchFromAll(false, false)) return true;
            if (!Busy())
                Message(StringId::NoUsableService, StringId::ErrorCaption, MB::IconExclamation);
            return false;
        case kAbort:
            AbortRequest(nullptr);
            return false;
        default:
            return false;
    }
}

// The pointers belong to the post office. services_, fetchService_ and deliverService_ hold such
// pointers for a whole run, so the entries must outlive it.
std::vector<const TInfoServ*> TMailExchange::UsableServices() const {
    std::vector<const TInfoServ*> out;
    if (!context_.refs || !context_.refs->postOffice) return out;
    for (const auto& s : *context_.refs->postOffice)
        if (s->IsUsable(context_.dataDirectory)) out.push_back(s.get());
    return out;
}

const TInfoServ* TMailExchange::UsableByName(const std::string& name) const {
    if (!context_.refs || !context_.refs->postOffice) return nullptr;
    const TInfoServ* s = context_.refs->postOffice->FindByName(name);
    return s && s->IsUsable(context_.dataDirectory) ? s : nullptr;
}

// The file path comes from the service's id, so two bundles for one service would share a file;
// RecoverLeftBundles has to run before a new one is made. A service without an id gets 0xFFFF.
// Settings, clock and post office must be set in the context.
std::unique_ptr<TMailBundle> TMailExchange::MakeBundle(const TInfoServ& service, bool toDesktop) {
    int id = context_.refs->postOffice->IdOf(&service);
    bool discard = context_.settings->GetInt(Setting::DiscardLetters) != 0;
    auto bundle = std::make_unique<TMailBundle>(
        TMailBundle::PathFor(context_.dataDirectory, static_cast<uint16_t>(id < 0 ? 0xFFFF : id)),
        service.GetName(), toDesktop, discard, *context_.refs, context_.box, *context_.clock);
    bundle->SetOwner(&frame_);
    return bundle;
}

void TMailExchange::SetMode(Mode m) {
    bool wasBusy = Busy();
    // Only the step from idle to busy resets the run's totals. A delivery to three services sets
    // Delivering four times, once in DeliverOutBox and once per StartCall, and the counts add up
    // across all of them.
    if (!wasBusy && m != Mode::Idle) {
        failedCalls_ = deliveredCount_ = filedCount_ = 0;
        faults_.clear();
        const auto* kept = frame_.KeptBytes();
        // Damage entries already in the list belong to the time before this run, so reporting
        // starts behind them.
        keptFrom_ = keptReported_ = kept ? kept->size() : 0;
    }
    mode_ = m;
    // The frame is told after mode_ has changed, and only when busy turns to idle or back, not
    // between the calls of a run.
    if (wasBusy != Busy()) frame_.BusyChanged(Busy());
}

// Sends one letter straight from the desktop. Every refusal before AddLetter leaves the letter
// with the caller.
bool TMailExchange::DeliverLetter(std::unique_ptr<TLetter>& letter) {
    if (BusyMessage() || !letter) return false;
    letters_.clear();
    const TInfoServ* service = letter->Addresses().Service();
    if (letter->Status() != LetterStatus::New || !service ||
        !service->IsUsable(context_.dataDirectory)) {
        Message(StringId::NoValidAddress, StringId::ErrorCaption, MB::IconExclamation);
        return false;
    }
    // Letters left in this service's bundle file must go back first, because the new bundle uses
    // the same path. If they could not, the service is blocked and the delivery is refused.
    const std::vector<const TInfoServ*> blocked = RecoverLeftBundles();
    if (std::find(blocked.begin(), blocked.end(), service) != blocked.end()) return false;
    auto bundle = MakeBundle(*service, true);
    if (bundle->AddLetter(letter) < 0) {
        bundle->RemoveFile();
        return false;
    }
    services_ = {service};
    stopAll_ = unattended_ = announce_ = false;
    receivedCount_ = 0;
    currentBundle_ = bundle.get();
    deliverService_ = service;
    frame_.BundleOpened(*bundle);
    bundles_.push_back({std::move(bundle), service});
    SetMode(Mode::Delivering);
    StartCall(*service, true);
    return true;
}

// Returns letters from the bundle files of an earlier run to the Out Box, and answers the services
// whose file still holds some. Callers must make no bundle for those.
std::vector<const TInfoServ*> TMailExchange::RecoverLeftBundles() {
    std::vector<const TInfoServ*> blocked;
    if (!context_.refs || !context_.refs->postOffice) return blocked;
    for (const auto& service : *context_.refs->postOffice) {
        auto bundle = MakeBundle(*service, false);
        struct stat st {};
        // No file or an empty one means that nothing was left behind for this service.
        if (::stat(bundle->File().Path().c_str(), &st) != 0 || st.st_size == 0) continue;
        bundle->File().ReadAll();
        // Back into the Out Box as New. A letter that cannot go back keeps the file, and the
        // service gets no bundle this run (a new one would take the same file).
        if (bundle->Count() > 0 && bundle->Close() > 0) {
            blocked.push_back(service.get());
            continue;
        }
        bundle->RemoveFile();
    }
    return blocked;
}

bool TMailExchange::DeliverOutBox(bool unattended) {
    if (Busy()) return false;
    // The reads of the bundles and the Out Box below may find damage: an unattended run reports
    // it as it reports its calls' faults.
    unattended_ = unattended;
    // These reads happen while mode_ is still idle; the flag marks them until the run proper
    // begins.
    gathering_ = true;
    const std::vector<const TInfoServ*> blocked = RecoverLeftBundles();
    TLetterFile& outBox = frame_.OutBox();
    gathering_ = false;
    if (outBox.Count() == 0) return false;
    letters_.clear();
    services_.clear();
    // Busy from here on: the pump between letters must not start another run.
    SetMode(Mode::Delivering);
    const auto& po = *context_.refs->postOffice;
    std::vector<const TInfoServ*> order;
    // Lists each service once, in the order its first letter stands in the Out Box: letters for A,
    // B, A give A, B. Letters whose id matches no service, or whose service is blocked, are not
    // gathered.
    for (size_t i = 0; i < outBox.Count(); ++i) {
        const TInfoServ* s = po.FindById(outBox.HandleAt(i).ServiceId());
        if (s && std::find(order.begin(), order.end(), s) == order.end() &&
            std::find(blocked.begin(), blocked.end(), s) == blocked.end())
            order.push_back(s);
    }
    for (const TInfoServ* service : order) {
        auto bundle = MakeBundle(*service, false);
        // The second function handles an event between letters, so commands can arrive in the
        // middle of the gathering; the busy mode set above turns new runs away.
        frame_.GatherBundle(
            *bundle, [&](uint16_t id) { return po.FindById(id) == service; },
            [&] { context_.loop->DispatchOne(); });
        if (bundle->Count() == 0) {
            bundle->RemoveFile();
            continue;
        }
        frame_.BundleOpened(*bundle);
        bundles_.push_back({std::move(bundle), service});
        services_.push_back(service);
    }
    // Nothing was gathered, so the frame is told that the exchange is idle again.
    if (bundles_.empty()) {
        SetMode(Mode::Idle);
        return false;
    }
    unattended_ = unattended;
    announce_ = false;
    receivedCount_ = 0;
    stopAll_ = false;
    // Only the first call is made here; CallFinished goes on with the remaining bundles.
    currentBundle_ = bundles_.front().bundle.get();
    deliverService_ = bundles_.front().service;
    StartCall(*deliverService_, true);
    return true;
}

// services_ is the queue of the run and its front is the service being called. True means that the
// run was begun, even if the first call did not start.
bool TMailExchange::StartFetchRun(std::vector<const TInfoServ*> services, bool unattended,
                                  bool announce) {
    if (Busy() || services.empty()) return false;
    services_ = std::move(services);
    unattended_ = unattended;
    announce_ = announce;
    receivedCount_ = 0;
    stopAll_ = false;
    fetchService_ = services_.front();
    SetMode(Mode::Fetching);
    StartCall(*fetchService_, false);
    return true;
}

bool TMailExchange::FetchFromServices(const std::vector<std::string>& names, bool unattended,
                                      bool announce) {
    std::vector<const TInfoServ*> list;
    // Unknown names are passed over and the rest are called; if none is left, StartFetchRun
    // refuses the empty list.
    if (context_.refs && context_.refs->postOffice)
        for (const auto& n : names)
            if (const TInfoServ* s = context_.refs->postOffice->FindByName(n)) list.push_back(s);
    return StartFetchRun(std::move(list), unattended, announce);
}

bool TMailExchange::FetchFromDefault(bool unattended, bool announce) {
    std::string name = context_.settings->GetString(Setting::DefService, kDefServiceSize);
    const TInfoServ* s = UsableByName(name);
    if (!s) return false;
    return StartFetchRun({s}, unattended, announce);
}

bool TMailExchange::FetchFromAll(bool unattended, bool announce) {
    return StartFetchRun(UsableServices(), unattended, announce);
}

// Makes one call with a window of its own. Used for the first call of a run and again from
// CallFinished for each later one.
bool TMailExchange::StartCall(const TInfoServ& service, bool delivering) {
    FreeRetired();
    std::string caption = FormatString(LoadString(StringId::Dialing), service.GetName());
    TCall call;
    call.view = frame_.MakeCallView(caption);
    // The window takes the view by reference, so there has to be one even when the frame has none
    // to give.
    if (!call.view) call.view = std::make_unique<TNullModemView>();
    call.view->SetCaption(caption);
    call.window = std::make_unique<TScriptWindow>(context_, *call.view, this, unattended_);
    // The plain pointer is taken before the move into calls_. It stays good when the list grows,
    // because only the owning pointer moves, not the window.
    TScriptWindow* window = call.window.get();
    calls_.push_back(std::move(call));
    // Set before the call starts: CallFinished ignores a window that is not the current one, and
    // notes go to the current log.
    currentWindow_ = window;
    SetMode(delivering ? Mode::Delivering : Mode::Fetching);
    bool fetching = true;
    if (delivering && currentBundle_) {
        // letters_ is rebuilt for each call and points into the bundle's file, so it must be
        // emptied when that bundle is closed.
        letters_.clear();
        TLetterFile& file = currentBundle_->File();
        for (size_t i = 0; i < file.Count(); ++i)
            letters_.push_back(&file.HandleAt(i));
        // A fetching run always fetches; a delivery does so only when the setting asks for it.
        fetching = context_.settings->GetInt(Setting::AlwaysFetch) != 0;
        currentBundle_->StartCall();
    }
    bool started = window->StartCall(service, delivering ? &letters_ : nullptr, fetching);
    // A call that never started gives its letters back at once. The list is cleared as well, since
    // its pointers lead into the closed bundle.
    if (!started) {
        ++failedCalls_;
        if (delivering && currentBundle_) {
            CloseBundle(currentBundle_);
            letters_.clear();
        }
        window->CloseWindow();
    }
    return started;
}

// For a sent or failed letter the answer tells whether it has left the bundle; for a received one,
// whether it is in the In Box.
bool TMailExchange::CallResultNotify(TModemWindow& window, CallResult code, TLetterHandle* handle,
                                     std::unique_ptr<TLetter> letter) {
    switch (code) {
        case CallResult::EndedEarly:
            ++failedCalls_;
            // Closing the bundle clears currentBundle_, so CallFinished does not close it a second
            // time.
            if (currentBundle_) CloseBundle(currentBundle_);
            return true;
        case CallResult::Sent:
        case CallResult::Failed: {
            if (!currentBundle_ || !handle) return false;
            // The pointer leaves the list before the bundle settles the letter, so letters_ does
            // not point to one already dealt with.
            std::erase(letters_, handle);
            auto outcome = currentBundle_->DeliveryResult(*handle, code == CallResult::Sent);
            // A discarded letter was delivered too and is counted; one that was kept or not found
            // is not.
            if (outcome == TMailBundle::Outcome::Delivered ||
                outcome == TMailBundle::Outcome::Discarded)
                ++deliveredCount_;
            return outcome != TMailBundle::Outcome::Kept &&
                   outcome != TMailBundle::Outcome::NotHere;
        }
        case CallResult::Received: {
            // Cleared first, so that an error from an earlier letter is not taken for this one's.
            filingError_ = 0;
            if (!letter) return false;
            const bool filed = frame_.AddToInBox(letter);
            // Adding to the In Box may have turned up damage, which is reported whether or not the
            // letter was filed.
            ReportKeptBytes();
            if (!filed) {
                filingError_ = frame_.LastInBoxWriteError();
                return false;
            }
            // Two counts, because receivedCount_ is cleared when a fetching run ends, while
            // filedCount_ stays readable until the next run starts.
            ++receivedCount_;
            ++filedCount_;
            return true;
        }
        case CallResult::NotReceived:
            return true;
    }
    return false;
}

void TMailExchange::CallFinished(TModemWindow& window) {
    // A window that is no longer the current one must not move the run on.
    if (&window != currentWindow_) return;
    // Has to come before currentWindow_ is cleared, or the notes would miss this call's log.
    ReportKeptBytes();
    currentWindow_ = nullptr;
    // The abort question may still be open. With the flag cleared, a late "yes" is ignored and
    // does not cancel the next call.
    cancelAsked_ = false;
    if (mode_ == Mode::Fetching) {
        if (!services_.empty()) services_.erase(services_.begin());
        if (services_.empty() || stopAll_) {
            // The count and the decision are saved before the fields are reset. The notice comes
            // last, when the exchange is already idle, and is left out for a stopped run or when
            // nothing came in.
            bool gotMail = !stopAll_ && announce_ && receivedCount_ > 0;
            int count = receivedCount_;
            announce_ = stopAll_ = false;
            receivedCount_ = 0;
            services_.clear();
            SetMode(Mode::Idle);
            if (gotMail && dialogs_) dialogs_->ShowGotMail(count);
            return;
        }
        fetchService_ = services_.front();
        StartCall(*fetchService_, false);
        return;
    }
    if (mode_ == Mode::Delivering) {
        std::erase(services_, deliverService_);
        // Letters not delivered by now go back. The bundle may be gone already if the call ended
        // early or never started.
        if (currentBundle_) CloseBundle(currentBundle_);
        // After a stop the bundles not yet called are still in the list; EndRun closes them and so
        // returns their letters.
        if (bundles_.empty() || stopAll_) {
            EndRun();
            return;
        }
        StartNextDelivery();
    }
}

void TMailExchange::ReportKeptBytes() {
    const auto* kept = frame_.KeptBytes();
    if (!kept) return;
    // An attended program has shown the damage as the read found it; the call's log keeps it too.
    for (; keptReported_ < kept->size(); ++keptReported_) {
        const std::string text = (*kept)[keptReported_].Describe();
        if (currentWindow_) currentWindow_->Note(text);
        if (unattended_ && context_.unattendedReport) context_.unattendedReport(text);
    }
}

// Does not look at unattended_ itself, unlike ReportKeptBytes and CallFaultNotify.
void TMailExchange::ReportUnattended(const std::string& text) {
    if (currentWindow_) currentWindow_->Note(text);
    if (context_.unattendedReport) context_.unattendedReport(text);
}

void TMailExchange::CallFaultNotify(TModemWindow&, const TCallFault& fault) {
    faults_.push_back(fault);
    if (unattended_ && context_.unattendedReport) context_.unattendedReport(fault.text);
}

void TMailExchange::StartNextDelivery() {
    letters_.clear();
    // Finished bundles have been taken out of the list, so the front one is the next to call.
    currentBundle_ = bundles_.front().bundle.get();
    deliverService_ = bundles_.front().service;
    StartCall(*deliverService_, true);
}

void TMailExchange::EndRun() {
    CloseAllBundles();
    currentBundle_ = nullptr;
    letters_.clear();
    services_.clear();
    stopAll_ = false;
    // Idle comes last, so that the frame, when told, finds the bundles and lists of the run
    // already cleared.
    SetMode(Mode::Idle);
}

void TMailExchange::CloseBundle(TMailBundle* bundle) {
    if (!bundle) return;
    bundle->EndCall();
    // Counted before Close, which gives the letters back. With 3 left and 1 that cannot return,
    // the fault says 3 not delivered and 1 kept in the file.
    const size_t undelivered = bundle->Count();
    size_t kept = bundle->Close();
    if (undelivered > 0) {
        std::string text =
            bundle->ServiceName() + ": " + std::to_string(undelivered) +
            " letter(s) not delivered, " +
            (bundle->ReturnsToDesktop() ? "back on the desktop" : "back in the Out Box");
        if (kept > 0)
            text += " (" + std::to_string(kept) + " kept in " + bundle->File().Path() + ")";
        faults_.push_back({CallFaultKind::NotDelivered, text});
        if (unattended_ && context_.unattendedReport) context_.unattendedReport(text);
    }
    // The frame hears of the closing while the bundle is still in the list and its file has not
    // been removed.
    frame_.BundleClosing(*bundle);
    // A bundle that could not give a letter back keeps its file, so the letter is not lost.
    if (kept == 0) bundle->RemoveFile();
    BundleGone(*bundle);
}

void TMailExchange::CloseAllBundles() {
    // Ends because CloseBundle takes the front bundle out of the list through BundleGone, even
    // when its file is kept.
    while (!bundles_.empty())
        CloseBundle(bundles_.front().bundle.get());
    currentBundle_ = nullptr;
}

// A letter handle is going away, so both holders of its pointer must drop it: the list here and
// the running call.
void TMailExchange::LetterGone(const TLetterHandle* handle) {
    std::erase(letters_, handle);
    if (currentWindow_) currentWindow_->LetterGone(handle);
}

void TMailExchange::BundleGone(TMailBundle& bundle) {
    for (auto it = bundles_.begin(); it != bundles_.end(); ++it) {
        if (it->bundle.get() != &bundle) continue;
        // Freed later: the bundle may be the caller on this stack.
        retiredBundles_.push_back(std::move(it->bundle));
        bundles_.erase(it);
        // A null currentBundle_ tells CallResultNotify and CallFinished that there is nothing left
        // to settle or close.
        if (currentBundle_ == &bundle) currentBundle_ = nullptr;
        return;
    }
}

void TMailExchange::FreeRetired() {
    // A window goes only when it is closed, not in use and not current. StartCall can run inside
    // the old window's own CallFinished, and the window must survive until that returns.
    std::erase_if(calls_, [this](const TCall& c) {
        return c.window.get() != currentWindow_ && !c.window->InUse() && c.window->Closed();
    });
    retiredBundles_.clear();
}

void TMailExchange::AbortRequest(const TScriptWindow* source) {
    if (cancelAsked_ || !Busy() || !currentWindow_) return;
    // A request from the call's own window ends that call alone, and the run goes on with the next
    // service. One from elsewhere, such as the menu command with its null source, also makes
    // CallFinished end the run.
    if (source != currentWindow_) stopAll_ = true;
    // With nobody to ask, the call is cancelled at once.
    if (unattended_ || !dialogs_) {
        currentWindow_->Cancel();
        return;
    }
    // Set before the question is put, because AbortAnswer ignores an answer while the flag is
    // down. It also keeps a second request from asking again.
    cancelAsked_ = true;
    dialogs_->AskAbort();
}

void TMailExchange::AbortAnswer(bool yes) {
    if (!cancelAsked_) return;
    cancelAsked_ = false;
    if (yes && currentWindow_) currentWindow_->Cancel();
}

// Answers whether the frame may close now. A call that cannot be closed gets an abort request
// instead, and the frame stays open.
bool TMailExchange::CanCloseFrame() {
    if (!currentWindow_) return true;
    if (!currentWindow_->CanClose()) {
        AbortRequest(currentWindow_);
        return false;
    }
    // Idle first: if closing the window brings a CallFinished, neither of its branches applies and
    // no further call is started.
    SetMode(Mode::Idle);
    currentWindow_->CloseWindow();
    CloseAllBundles();
    currentWindow_ = nullptr;
    return true;
}

void TMailExchange::ReadPollSettings(uint32_t now) {
    // Both intervals are narrowed to signed 16 bits, so a setting of 65535 arrives as -1. They are
    // set before the restart, which counts from `now`.
    schedule_.SetIntervals(
        static_cast<int16_t>(context_.settings->GetInt(Setting::PollFetchDefault)),
        static_cast<int16_t>(context_.settings->GetInt(Setting::PollFetchAll)));
    schedule_.Restart(now);
}

void TMailExchange::PollCheck(uint32_t now) {
    // Polled runs are unattended, so an abort does not ask. If no service can be called, the run
    // does not start and no message is shown, unlike the same fetch by command.
    switch (schedule_.Check(now, Busy())) {
        case TPollSchedule::Due::All:
            FetchFromAll(true, context_.settings->GetInt(Setting::PollAnnounce) != 0);
            break;
        case TPollSchedule::Due::Default:
            FetchFromDefault(true, context_.settings->GetInt(Setting::PollAnnounce) != 0);
            break;
        case TPollSchedule::Due::None:
            break;
    }
}

}  // namespace tarnel
