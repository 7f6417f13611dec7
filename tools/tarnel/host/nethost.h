// The mail host served over TCP (`tarnel host --listen ADDRESS:PORT [--telnet]`): the caller's
// own modem (the program's virtual modem, or any telnet client) does the dialing, so there is no
// modem here. An accepted connection is a call: the mail host's session starts at once; the
// caller closing the connection ends it, and the host hanging up closes the connection once what
// was queued has gone out. One call at a time: further callers wait in the listen queue.
//
// With --telnet the connection speaks telnet (offering binary mode both ways and suppress-go-ahead,
// refusing what it does not know, 0xFF doubled, CR NUL for a lone CR until binary is agreed);
// without, bytes pass untouched. The fault plan's drops and stray bytes apply to what the host
// sends as on the modem line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/telnetcodec.h"
#include "tools/tarnel/host/faultplan.h"
#include "tools/tarnel/host/hostoptions.h"
#include "tools/tarnel/host/mailhost.h"

namespace tarnel::tool {

class TNetHost : private TMailHost::Sink {
  public:
    explicit TNetHost(const THostOptions& options);
    // Opens the listening socket for options.listen (loopback addresses only: the practice
    // host's login is no secret). Answers the socket, or -1 after a message on standard error;
    // `bound` gets the address and port it listens on.
    static int Listen(const std::string& address, std::string& bound);
    // Serves calls on `listener` until `stop` becomes true; answers the exit status.
    int Run(int listener, volatile bool& stop);

  private:
    // TMailHost::Sink
    void Send(std::string_view text) override;
    void HangUp() override;
    void TransferStarted() override;
    void TransferEnded() override;

    void Accept(int listener);
    void FromCaller(const char* data, size_t n);
    void Flush();
    void EndCall(const char* why);

    const THostOptions& options_;
    TFaultPlan faults_;
    TMailHost host_;
    int conn_ = -1;
    std::unique_ptr<TTelnetCodec> telnet_;
    std::string out_;
    bool hangUp_ = false;  // close the connection once what is queued has gone out
};

}  // namespace tarnel::tool
