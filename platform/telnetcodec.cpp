/*
 * Splits a telnet byte stream into data and negotiation replies, and turns data back into wire
 * bytes. Decode is a state machine fed one byte at a time; its position lives in state_ and sb_,
 * so a command may be split across calls at any byte. Finished option commands go to Negotiate and
 * finished subnegotiations to Subnegotiation, and both append their answers to the caller's wire
 * string. The option states they consult also decide, separately for each direction, whether a CR
 * gets special treatment.
 */
#include "platform/telnetcodec.h"

namespace tarnel {
namespace {

constexpr uint8_t kCr = 13, kNul = 0;
constexpr uint8_t kTermTypeIs = 0, kTermTypeSend = 1;

}  // namespace

// A policy only states consent; it sends nothing. Echo is in `remote` alone, so the host's WILL
// ECHO is answered DO while its DO ECHO is answered WONT.
TTelnetCodec::Policy TTelnetCodec::ClientPolicy() {
    Policy p;
    p.local.set(kBinary).set(kSga).set(kTermType).set(kNaws);
    p.remote.set(kBinary).set(kSga).set(kEcho);
    return p;
}

TTelnetCodec::Policy TTelnetCodec::HostPolicy() {
    Policy p;
    p.local.set(kBinary).set(kSga);
    p.remote.set(kBinary).set(kSga);
    return p;
}

void TTelnetCodec::Send(std::string& wire, uint8_t verb, uint8_t option) {
    wire.push_back(static_cast<char>(kIac));
    wire.push_back(static_cast<char>(verb));
    wire.push_back(static_cast<char>(option));
}

void TTelnetCodec::SendSubneg(std::string& wire, uint8_t option, const std::string& body) {
    wire.push_back(static_cast<char>(kIac));
    wire.push_back(static_cast<char>(kSb));
    wire.push_back(static_cast<char>(option));
    // Only the body is escaped: a 0xFF in it is doubled so that the peer does not take it for the
    // closing IAC SE.
    for (char c : body) {
        wire.push_back(c);
        if (static_cast<uint8_t>(c) == kIac) wire.push_back(c);
    }
    wire.push_back(static_cast<char>(kIac));
    wire.push_back(static_cast<char>(kSe));
}

void TTelnetCodec::AskLocal(uint8_t option, std::string& wire) {
    if (us_[option] != Q::No) return;
    // Recording the request before any answer lets Negotiate treat the peer's DO as a confirmation
    // and stay silent, instead of answering it like a new request.
    us_[option] = Q::WantYes;
    Send(wire, kWill, option);
}

void TTelnetCodec::AskRemote(uint8_t option, std::string& wire) {
    if (him_[option] != Q::No) return;
    him_[option] = Q::WantYes;
    Send(wire, kDo, option);
}

void TTelnetCodec::Negotiate(uint8_t verb, uint8_t option, std::string& wire) {
    bool yes = verb == kWill || verb == kDo;
    bool remote = verb == kWill || verb == kWont;
    // WILL and WONT speak of the peer's side, DO and DONT of ours. The answer comes from the
    // opposite pair: WILL 1 is answered DO 1 or DONT 1.
    Q& q = remote ? him_[option] : us_[option];
    bool allowed = remote ? policy_.remote[option] : policy_.local[option];
    uint8_t accept = remote ? kDo : kWill, refuse = remote ? kDont : kWont;
    bool nowOn = false;
    if (yes) {
        switch (q) {
            case Q::No:
                if (allowed) {
                    q = Q::Yes;
                    Send(wire, accept, option);
                    nowOn = true;
                } else {
                    Send(wire, refuse, option);
                }
                break;
            case Q::Yes:
                break;
            case Q::WantNo:
                q = Q::No;  // the peer answered our refusal with consent: it stays off
                break;
            // This confirms our own request, so nothing is sent and the policy is not consulted.
            case Q::WantYes:
                q = Q::Yes;
                nowOn = true;
                break;
        }
    } else {
        // Only switching off an active option is acknowledged. A WONT that turns down our DO finds
        // WantYes and just resets it to No, after which the option may be asked for again.
        if (q == Q::Yes) Send(wire, refuse, option);
        q = Q::No;
    }
    // The window size goes with our consent to tell it; a terminal this side does not resize.
    if (nowOn && !remote && option == kNaws)
        SendSubneg(wire, kNaws, std::string("\0\x50\0\x18", 4));
}

void TTelnetCodec::Subnegotiation(std::string& wire) {
    // Decode stores the option byte first, so a usable body has at least two bytes: option and
    // command. A body that was cut is dropped whole.
    if (sbCut_ || sb_.size() < 2) return;
    if (static_cast<uint8_t>(sb_[0]) == kTermType &&
        static_cast<uint8_t>(sb_[1]) == kTermTypeSend && LocalOn(kTermType))
        SendSubneg(wire, kTermType,
                   std::string(1, static_cast<char>(kTermTypeIs)) + policy_.terminalType);
}

void TTelnetCodec::Decode(const uint8_t* in, size_t n, std::string& data, std::string& wire) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = in[i];
        switch (state_) {
            case State::Cr:
                // The CR was already delivered, so only the byte after it is in question: CR NUL A
                // yields CR A, CR LF yields both bytes, and CR IAC still starts a command.
                state_ = State::Data;
                if (b == kNul) break;
                [[fallthrough]];
            case State::Data:
                if (b == kIac) {
                    state_ = State::Iac;
                } else {
                    data.push_back(static_cast<char>(b));
                    if (b == kCr && !RemoteOn(kBinary)) state_ = State::Cr;
                }
                break;
            case State::Iac:
                switch (b) {
                    case kIac:
                        data.push_back(static_cast<char>(b));
                        state_ = State::Data;
                        break;
                    case kWill:
                        state_ = State::Will;
                        break;
                    case kWont:
                        state_ = State::Wont;
                        break;
                    case kDo:
                        state_ = State::Do;
                        break;
                    case kDont:
                        state_ = State::Dont;
                        break;
                    case kSb:
                        sb_.clear();
                        sbCut_ = false;
                        state_ = State::Sb;
                        break;
                    default:  // NOP, GA, AYT and the rest: nothing a modem line shows
                        state_ = State::Data;
                        break;
                }
                break;
            case State::Will:
            case State::Wont:
            case State::Do:
            case State::Dont: {
                uint8_t verb = state_ == State::Will   ? kWill
                               : state_ == State::Wont ? kWont
                               : state_ == State::Do   ? kDo
                                                       : kDont;
                // Whatever follows the verb is the option number, even 255, so it is not checked
                // for IAC here.
                state_ = State::Data;
                Negotiate(verb, b, wire);
                break;
            }
            case State::Sb:
                if (b == kIac) {
                    state_ = State::SbIac;
                } else if (sb_.size() < kMaxSubneg) {
                    // The limit of 64 counts the option byte too. Later bytes are still consumed,
                    // so the end marker is found and decoding stays in step.
                    sb_.push_back(static_cast<char>(b));
                } else {
                    sbCut_ = true;
                }
                break;
            case State::SbIac:
                if (b == kIac) {
                    if (sb_.size() < kMaxSubneg)
                        sb_.push_back(static_cast<char>(b));
                    else
                        sbCut_ = true;
                    state_ = State::Sb;
                } else if (b == kSe) {
                    state_ = State::Data;
                    Subnegotiation(wire);
                } else {
                    // A command inside a subnegotiation ends it unread; the command itself counts.
                    state_ = State::Iac;
                    // Steps back so the loop reads the same byte again in state Iac: in IAC SB 24
                    // IAC WILL 1 the WILL 1 is still negotiated. At index 0 the unsigned value
                    // wraps and the loop's increment brings it back to 0.
                    --i;
                }
                break;
        }
    }
}

void TTelnetCodec::Encode(const uint8_t* in, size_t n, std::string& wire) const {
    // Our own side's binary state counts here, not the peer's. With it off, the bytes 13 255
    // become 13 0 255 255; with it on, 13 255 255.
    const bool binaryOut = LocalOn(kBinary);
    wire.reserve(wire.size() + n + n / 64 + 8);
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = in[i];
        wire.push_back(static_cast<char>(b));
        if (b == kIac)
            wire.push_back(static_cast<char>(kIac));
        else if (b == kCr && !binaryOut)
            wire.push_back(static_cast<char>(kNul));
    }
}

}  // namespace tarnel
