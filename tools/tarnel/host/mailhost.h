// The dial-up mail host behind the modem: one session per call. It prompts for the login name
// and password, then offers a menu of commands on lines: read the next letter as text (ended by
// the marker line), download it by a protocol, send a letter as text, upload by a protocol, and
// goodbye. Protocol transfers run a real transfer program (TTransferChild) whose output the
// owner relays to the line; the session resumes its menu when the program ends.
#pragma once

#include <memory>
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
        Subject,
        TextUpload,
        Transfer,
        Silent
    };

    void Line(const std::string& line);
    void Command(const std::string& line);
    void Prompt();
    void StartTransfer(char protocol, bool download);
    void StoreText();
    void CollectUploads();
    std::string Header() const;
    std::vector<std::string> Letters() const;
    std::string NewLetterPath() const;

    Sink& sink_;
    const THostOptions& options_;
    State state_ = State::Idle;
    std::string line_;
    bool lastWasCr_ = false;
    std::string user_;
    int tries_ = 0;
    size_t next_ = 0;  // the next mailbox letter to hand out this session
    std::string upload_;
    std::string to_, subject_;
    char uploadProtocol_ = 0;  // 0: text
    bool uploadTooBig_ = false;
    std::string transferWhat_;
    std::unique_ptr<TTransferChild> child_;
};

}  // namespace tarnel::tool
