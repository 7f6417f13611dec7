// TMailExchange: the call manager. Turns the Mail commands, the command-line switches and the
// poll check into a run of calls, one TScriptWindow at a time, and files what the calls report.
//
// A run is a fetch run (mode 1: one call per service in `services`, in order) or a delivery run
// (mode 2: one call per bundle). Delivering the Out Box makes one TMailBundle per service, in the
// order the services first appear, and moves each letter into its bundle: the copy is stored in
// the bundle's file first and only then removed from the Out Box, so a crash leaves it in one of
// the two (at worst both), never neither. Each delivery call hands the bundle's letters to its
// script; a delivered letter leaves the bundle as Sent for the In Box, a refused one stays
// Pending; when the call ends, for whatever reason, the bundle is closed and every letter still
// in it goes back to the Out Box (or the desktop, for a single-letter delivery) as New. A bundle
// file that a crash left behind is emptied into the Out Box before the next delivery of the Out
// Box. A received letter is stored in the In Box before the result notification returns to the
// script.
//
// The call finished notification moves the run on: the next service or bundle, or the end of the
// run (mode 0, every remaining bundle closed, the got-mail dialog for an announcing run that
// received letters and was not stopped). A failed call never stops the run by itself. An abort
// from the menu stops the whole run; one asked for by closing the frame ends only the current
// call. Unattended runs show no message and abort without asking.
//
// Commands (the frame's handlers) show the messages of the Mail menu; the starting operations
// answer whether a call was started.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/callcontext.h"
#include "exchange/callowner.h"
#include "exchange/pollschedule.h"

namespace tarnel {

class IExchangeDialogs;
class IExchangeFrame;
class IModemView;
class TInfoServ;
class TLetter;
class TLetterHandle;
class TMailBundle;
class TScriptWindow;

class TMailExchange final : public ICallOwner {
  public:
    enum class Mode : int { Idle = 0, Fetching = 1, Delivering = 2 };

    // Command ids of the Mail menu.
    static constexpr int kDeliverLetter = 301, kDeliverOutBox = 302, kFetch = 303,
                         kFetchDefault = 304, kAbort = 305, kFetchAll = 306, kPoll = 307;

    // `context.settings` and `context.refs` must be set. `dialogs` may be null.
    TMailExchange(const TCallContext& context, IExchangeFrame& frame, IExchangeDialogs* dialogs);
    ~TMailExchange() override;

    // The Mail menu commands (301 excepted); false when nothing was started.
    bool Command(int id);
    // Command 301 with the letter of the active letter window (ownership passes to the bundle
    // when the call starts; otherwise the letter stays with the caller).
    bool DeliverLetter(std::unique_ptr<TLetter>& letter);

    bool DeliverOutBox(bool unattended);
    bool FetchFromServices(const std::vector<std::string>& names, bool unattended, bool announce);
    bool FetchFromDefault(bool unattended, bool announce);
    bool FetchFromAll(bool unattended, bool announce);

    // Abort request from the menu (null) or from the frame's close check (the call's window).
    void AbortRequest(const TScriptWindow* source);
    // The answer of the abort question.
    void AbortAnswer(bool yes);
    // The frame's close check.
    bool CanCloseFrame();
    // The user deletes a letter of the current call's bundle: it leaves the call's list first, so
    // that neither the manager nor the call's window keeps its handle.
    void LetterGone(const TLetterHandle* handle);
    // A bundle's window was destroyed: the bundle leaves the run (freed later).
    void BundleGone(TMailBundle& bundle);

    // The poll check (idle action, once a minute). `now` in seconds since 1970.
    void PollCheck(uint32_t now);
    // Reads the intervals from the settings and restarts the due times (start-up, Poll...).
    void ReadPollSettings(uint32_t now);
    TPollSchedule& Schedule() { return schedule_; }

    Mode CurrentMode() const { return mode_; }
    bool Busy() const { return mode_ != Mode::Idle; }
    int ReceivedCount() const { return receivedCount_; }
    // Since the last run started: calls that ended early or could not start, letters delivered,
    // letters received (the received count itself restarts when a run ends).
    int FailedCalls() const { return failedCalls_; }
    int DeliveredCount() const { return deliveredCount_; }
    int FiledCount() const { return filedCount_; }
    // Since the last run started: the faults its calls reported (TCallFault), in order, and the
    // letters that went back undelivered at the end of a call.
    const std::vector<TCallFault>& Faults() const { return faults_; }
    // The range of the frame's KeptBytes that the last run reported (in the call's log, and in
    // the unattended report when unattended): the reads of a box that dropped bytes meanwhile.
    std::pair<size_t, size_t> KeptBytesReported() const { return {keptFrom_, keptReported_}; }
    bool StopAll() const { return stopAll_; }
    // Whether a run nobody watches (polling, the command line's) is going on or gathering its
    // letters: messages meant for the user then go to ReportUnattended instead of a box.
    bool Unattended() const { return unattended_ && (Busy() || gathering_); }
    // A message for the user during an unattended run: into the current call's log, and the
    // unattended report (standard error).
    void ReportUnattended(const std::string& text);
    TScriptWindow* CurrentWindow() const { return currentWindow_; }
    size_t BundleCount() const { return bundles_.size(); }
    TMailBundle* CurrentBundle() const { return currentBundle_; }

    // ICallOwner
    bool CallResultNotify(TModemWindow& window, CallResult code, TLetterHandle* handle,
                          std::unique_ptr<TLetter> letter) override;
    void CallFinished(TModemWindow& window) override;
    void CallFaultNotify(TModemWindow& window, const TCallFault& fault) override;
    int LastFilingError() const override { return filingError_; }

  private:
    struct TBundleEntry {
        std::unique_ptr<TMailBundle> bundle;
        const TInfoServ* service;
    };

    bool BusyMessage();
    void Message(int id, int caption, unsigned style);
    bool StartFetchRun(std::vector<const TInfoServ*> services, bool unattended, bool announce);
    bool StartCall(const TInfoServ& service, bool delivering);
    void StartNextDelivery();
    void CloseBundle(TMailBundle* bundle);
    void CloseAllBundles();
    void EndRun();
    void SetMode(Mode m);
    // Reports the reads of a box that dropped bytes since the last report.
    void ReportKeptBytes();
    std::vector<const TInfoServ*> UsableServices() const;
    const TInfoServ* UsableByName(const std::string& name) const;
    std::unique_ptr<TMailBundle> MakeBundle(const TInfoServ& service, bool toDesktop);
    void FreeRetired();
    // A bundle file left by a run that never ended (a crash) holds letters that are in no box:
    // they go back to the Out Box as New before a delivery gathers its bundles. Answers the
    // services whose file could not be emptied (it is kept; they are not delivered this run).
    std::vector<const TInfoServ*> RecoverLeftBundles();

    TCallContext context_;
    IExchangeFrame& frame_;
    IExchangeDialogs* dialogs_;

    Mode mode_ = Mode::Idle;
    std::vector<const TInfoServ*> services_;
    std::vector<TBundleEntry> bundles_;
    TMailBundle* currentBundle_ = nullptr;
    std::vector<TLetterHandle*> letters_;
    const TInfoServ* fetchService_ = nullptr;
    const TInfoServ* deliverService_ = nullptr;
    bool cancelAsked_ = false;
    bool stopAll_ = false;
    bool unattended_ = false;
    bool gathering_ = false;  // DeliverOutBox reads the Out Box before the run is busy
    bool announce_ = false;
    int receivedCount_ = 0;
    int failedCalls_ = 0;
    int deliveredCount_ = 0;
    int filedCount_ = 0;
    int filingError_ = 0;
    std::vector<TCallFault> faults_;
    size_t keptFrom_ = 0;
    size_t keptReported_ = 0;

    TScriptWindow* currentWindow_ = nullptr;
    struct TCall {
        std::unique_ptr<IModemView> view;
        std::unique_ptr<TScriptWindow> window;
    };
    std::vector<TCall> calls_;  // the current call and retired ones not yet freed
    std::vector<std::unique_ptr<TMailBundle>> retiredBundles_;

    TPollSchedule schedule_;
};

}  // namespace tarnel
