// The dial-up mail host behind the modem: one session per call. It prompts for the login name
// and password, then offers a menu of commands on lines: read the next letter as text (ended by
// the marker line), download it by a protocol, send a letter as text, upload by a protocol, and
// goodbye. Protocol transfers run a real transfer program (TTransferChild) whose output the
// owner relays to the line; the session resumes its menu when the program ends.
//
// A letter is handed out once: when its text has gone out, or its download ended well, the file
// moves into the mailbox's ".read" folder, so the next call does not see it again (unless the
// options keep the mailbox as it is). A download that fails leaves the letter waiting for the
// next call. Sending asks "To: ", then "Cc: " (again while a line ends with ',' or ';', so a
// long list goes in several lines; an empty line means none) and "Subject: ".
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tarnel/host/hostoptions.h"
#include "tools/tarnel/host/transferchild.h"

namespace tarnel::tool {

class TMailHost {
  public:
    class Sink {
      public:
        virtual ~Sink() = default;
        virtual void Send(std::string_view text) = 0;  // to the caller, over the line
        virtual void HangUp() = 0;                     // the host drops the carrier
        virtual void TransferStarted() = 0;
        virtual void TransferEnded() = 0;
    };

    TMailHost(Sink& sink, const THostOptions& options);

    void CallUp();    // a new session
    void CallDown();  // the session ends (kills a running transfer)
    void FromCaller(std::string_view data);

    // The running transfer program, if any.
    TTransferChild* Transfer() { return child_ ? child_.get() : nullptr; }
    // The transfer program's output ended.
    void TransferDone();

  private:
    enum class State {
        Idle,
        Login,
        Password,
        Menu,
        PressEnter,
        To,
        Cc,
        Subject,
        TextUpload,
        Transfer,
        Silent
    };

    void Line(const std::string& line);
    void Command(const std::string& line);
    void Prompt();
    // With `all`, a download sends every waiting letter in one batch.
    void StartTransfer(char protocol, bool download, bool all = false);
    void StoreText();
    void CollectUploads();
    std::string Header() const;
    // The mailbox letters not yet handed out in this session, in name order.
    std::vector<std::string> Letters() const;
    // Takes the next waiting letter for this session; `done` then says whether it reached the
    // caller (only then does it leave the mailbox).
    std::string TakeNext();
    void HandedOut(const std::string& path, bool done);
    std::string NewLetterPath() const;

    Sink& sink_;
    const THostOptions& options_;
    State state_ = State::Idle;
    std::string line_;
    bool lastWasCr_ = false;
    std::string user_;
    int tries_ = 0;
    std::set<std::string> given_;           // letters handed out (or tried) in this session
    std::vector<std::string> downloading_;  // the letters of the running download
    std::string upload_;
    std::string to_, subject_;
    std::vector<std::string> cc_;  // the Cc lines given
    char uploadProtocol_ = 0;      // 0: text
    bool uploadTooBig_ = false;
    std::string transferWhat_;
    std::unique_ptr<TTransferChild> child_;
};

}  // namespace tarnel::tool
