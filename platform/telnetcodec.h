// TTelnetCodec: one side of a telnet connection, without the socket.
//
// Decode takes what the peer sent and splits it into data and the answers that negotiation needs;
// Encode turns our data into what goes on the wire. Nothing here blocks or allocates without
// bound: a subnegotiation longer than kMaxSubneg is cut (the rest is skipped up to IAC SE), and an
// unknown command is dropped.
//
// Options are negotiated per side with the state machine of RFC 1143 (without its queue): we
// answer a request only when it changes the option's state, so two sides can never talk each
// other into a loop, and a request we made is not answered again when it is confirmed. What we
// agree to is the policy: `local` names the options we are willing to perform (the peer's DO is
// answered WILL), `remote` those we let the peer perform (its WILL is answered DO); everything
// else is refused (WONT, DONT).
//
// Data: 0xFF is doubled on the wire both ways. A side that does not send in binary mode sends a
// lone CR as CR NUL (RFC 854), and the NUL after a CR is dropped from a side that does not send in
// binary mode; in binary mode every byte passes as it is.
//
// Subnegotiation: TERMINAL-TYPE SEND is answered with the policy's terminal type; when we agree
// to NAWS, the window size (80 by 24) is sent at once.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnel {

class TTelnetCodec {
  public:
    enum : uint8_t {
        kIac = 255,
        kDont = 254,
        kDo = 253,
        kWont = 252,
        kWill = 251,
        kSb = 250,
        kSe = 240,
    };
    enum Option : uint8_t { kBinary = 0, kEcho = 1, kSga = 3, kTermType = 24, kNaws = 31 };
    static constexpr size_t kMaxSubneg = 64;

    struct Policy {
        std::bitset<256> local;   // options we perform when asked (DO x -> WILL x)
        std::bitset<256> remote;  // options we let the peer perform (WILL x -> DO x)
        std::string terminalType = "ANSI";
    };
    // What a terminal client needs: binary both ways, suppress-go-ahead both ways, the host's
    // echo, our terminal type and window size.
    static Policy ClientPolicy();
    // What a host that does not echo agrees to: binary and suppress-go-ahead both ways.
    static Policy HostPolicy();

    explicit TTelnetCodec(Policy policy) : policy_(std::move(policy)) {}

    // Asks to enable an option on our side (WILL) or the peer's (DO); the request goes to
    // `wire`. Nothing is sent when the option is on or already asked for.
    void AskLocal(uint8_t option, std::string& wire);
    void AskRemote(uint8_t option, std::string& wire);

    // Decodes `n` bytes from the peer: data is appended to `data`, answers to `wire`.
    void Decode(const uint8_t* in, size_t n, std::string& data, std::string& wire);
    // Encodes `n` bytes of our data, appended to `wire`.
    void Encode(const uint8_t* in, size_t n, std::string& wire) const;

    bool LocalOn(uint8_t option) const { return us_[option] == Q::Yes; }
    bool RemoteOn(uint8_t option) const { return him_[option] == Q::Yes; }

  private:
    enum class Q : uint8_t { No, Yes, WantNo, WantYes };
    enum class State : uint8_t { Data, Cr, Iac, Will, Wont, Do, Dont, Sb, SbIac };

    void Negotiate(uint8_t verb, uint8_t option, std::string& wire);
    void Subnegotiation(std::string& wire);
    static void Send(std::string& wire, uint8_t verb, uint8_t option);
    void SendSubneg(std::string& wire, uint8_t option, const std::string& body);

    Policy policy_;
    Q us_[256] = {};
    Q him_[256] = {};
    State state_ = State::Data;
    std::string sb_;
    bool sbCut_ = false;
};

}  // namespace tarnel
