// TScriptWindow: the window of one call to one mail service; runs the service's compiled script
// as a state machine once the modem has connected.
//
// StartCall compiles (or reloads) the script, opens the port with the service's settings and
// dials. When the modem connects, the start state is entered. Entering a state runs its commands
// in order (an If whose condition holds jumps at once: nothing after it runs and nothing is
// armed), then starts its file transfer if it has one, and otherwise arms its When patterns in
// 11 slots (a twelfth is skipped with "Out of Pattern Space"), its Timeout and its CarrierLoss.
// Leaving a state removes its patterns and deadline; after an upload the exchange file is
// deleted, after an ASCII download with a marker the file is cut before the marker's last line.
//
// Letters travel as result notifications to the owner: Confirm LETTER.SENT reports the current
// outgoing letter (1 delivered, 2 refused); Confirm LETTER.RECEIVED Successful builds a Received
// letter from "mail.tmp" (sender and subject from the format lines; "Nobody" and "<No Subject>"
// when none match; a text too long for a letter is saved whole as "mail%04d.txt" and kept cut)
// and hands it over (3) before the script goes on, so that it is in the In Box before the host is
// told it arrived. The exchange file is deleted only once the owner has stored the letter;
// otherwise it is kept under a free "mail%04d.txt" name. Without a received file the report is 4.
//
// A download whose sender names the file (YMODEM, ZMODEM, Kermit) goes into the data
// directory's receive area (see TReceiveArea), never under the sender's name, and becomes the
// exchange file once it has arrived whole. Before the call starts, what an earlier call left
// unfiled is taken care of (see TLeftoverReceipts).
//
// Decisions where the rules leave a choice: before any NewLetter the letter variables are empty,
// CreateCC builds nothing and an upload sends an empty file; a Confirm LETTER.SENT without a
// current letter reports nothing; a transfer that cannot start goes to its failure state; Hangup
// ends the command list of its state (nothing after it runs or is armed, so a Timeout cannot
// override the hang-up's own timing). A state that jumps to itself with If keeps the event loop
// alive, so such a script can still be aborted.
//
// The call ends with Exit or Hangup (no result notification: each letter was reported by its
// Confirm), or with Abort (result 0). The window refuses to close while the script runs.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "cpp_all/receivearea.h"
#include "exchange/callowner.h"
#include "exchange/compiledscript.h"
#include "exchange/exchangefile.h"
#include "exchange/terminalwindow.h"

namespace tarnel {

class TInfoServ;
class TLetter;
class TLetterHandle;
class TScriptCommand;
class TScriptState;

class TScriptWindow : public TTerminalWindow {
  public:
    static constexpr size_t kSlots = 11;
    static constexpr uint32_t kBreakMs = 300;
    static constexpr uint32_t kEndDelaySeconds = 2;
    static constexpr const char* kNobody = "Nobody";
    static constexpr const char* kNoSubject = "<No Subject>";

    TScriptWindow(const TCallContext& context, IModemView& view, ICallOwner* owner,
                  bool unattended);
    ~TScriptWindow() override;

    // Starts the call. `letters` (not owned, may be null) are the outgoing letters' handles.
    // False when the script did not compile or the port did not open (running is false again).
    bool StartCall(const TInfoServ& service, const std::vector<TLetterHandle*>* letters,
                   bool fetching);
    // An outgoing letter leaves the call (the user deleted it from its bundle): it is not sent,
    // and a Confirm of it, when it is the current letter, reports nothing.
    void LetterGone(const TLetterHandle* handle);
    // Compiled script in place of the service's (tests); StartCall then skips compiling.
    void UseScript(std::unique_ptr<TCompiledScript> script) { preset_ = std::move(script); }

    // The abort: the call ends early (result 0) and the window closes.
    void Cancel() override;
    bool CanClose() const override;
    // Exit and Hangup end here.
    virtual void EndOfScript();

    bool Running() const { return running_; }
    const TScriptState* CurrentState() const { return currentState_; }
    uint16_t Index() const { return index_; }
    bool Fetching() const { return fetching_; }

    // ITransferHost
    void TransferFinished(bool success) override;

  protected:
    void DialResult(bool connected) override;
    void CarrierLost() override;

  private:
    struct Slot {
        TScriptState* target = nullptr;
        std::string pattern;
        bool used = false;
    };

    void GoToState(TScriptState* target);
    void EnterState(TScriptState* state);
    void LeaveState(TScriptState* state);
    // Runs one command; true when the command list must stop (an If held, or the script ended).
    bool RunCommand(const TScriptCommand& cmd);
    void RegisterWhen(const std::string& pattern, TScriptState* target);
    void StartTransfer(const TScriptState& state);
    std::string Variable(ScriptVariable v) const;
    bool Condition(IfCondition c) const;
    void NewLetter();
    void CreateCC(const TScriptCommand& cmd);
    void ConfirmReceived();
    void Hangup();
    void Notify(CallResult code, TLetterHandle* handle, std::unique_ptr<TLetter> letter = {});
    // Moves the exchange file to a free "mailNNNN.txt" and reports it as a fault of `kind`:
    // "<cause>; it is kept as <name>".
    void KeepExchangeFile(CallFaultKind kind, const std::string& cause);
    // Builds the received letter from the exchange file and hands it to the owner.
    enum class Filing { Stored, Refused, Unreadable };
    Filing FileExchangeFile();
    // What an earlier call left unfiled, filed or kept aside before this one starts.
    void TakeLeftovers();
    // A line about the user's letters, in the call's log and then in a message box when the call
    // is attended, or in the unattended report.
    void Report(const std::string& text);
    // Tells the owner of a fault of this call (`text` goes after the service's name), notes it in
    // the call's log, and tells the user with a message box when the call is attended.
    void ReportFault(CallFaultKind kind, const std::string& text);
    // Notes the service, the letters and the password (to mask) in the call's session file.
    void RecordSetup(const TInfoServ& service, bool fetching);
    // After a download into the receive area: its last file becomes the exchange file; the files
    // of a batch before it are filed (or kept aside) first.
    bool MoveReceivedFile();

    const TInfoServ* service_ = nullptr;
    std::unique_ptr<TCompiledScript> script_;
    std::unique_ptr<TCompiledScript> preset_;
    bool running_ = false;
    bool fetching_ = false;
    bool ended_ = false;
    std::vector<TLetterHandle*> letters_;
    size_t nextLetter_ = 0;
    bool noMoreLetters_ = true;
    TLetterHandle* currentHandle_ = nullptr;
    std::unique_ptr<TLetter> currentLetter_;
    std::vector<std::string> remainingCC_;
    std::optional<std::string> ccText_;
    uint16_t index_ = 0;
    bool haveExchangeFile_ = false;
    TExchangeFile exchange_;
    TReceiveArea area_;
    bool usesArea_ = false;    // the running download receives into the area
    bool uploading_ = false;   // the last transfer started was an upload
    bool downloaded_ = false;  // the exchange file holds a received text
    TScriptState* currentState_ = nullptr;
    TScriptState* pendingState_ = nullptr;
    TScriptState* timeoutTarget_ = nullptr;
    TScriptState* carrierLossTarget_ = nullptr;
    TScriptState* successTarget_ = nullptr;
    TScriptState* failureTarget_ = nullptr;
    bool transferring_ = false;
    bool transferUpload_ = false;
    int transferProtocol_ = 0;
    std::array<Slot, kSlots> slots_{};
};

}  // namespace tarnel
