// TTransferRunner: runs one file transfer for a host window.
//
// Send / Receive prepare a transfer: they pick the engine for the protocol code (XMODEM 0,
// YMODEM 2, ASCII 6; anything else is refused with -803), force 8 data bits, no parity and one
// stop bit at the current baud rate for the binary protocols (remembering the settings in
// force), and post the start to the event loop. When the start is dispatched the transfer runs
// to its end; the host's caption shows "%s: %s" and then the progress, and is restored after;
// the line settings are put back; the host is told whether it succeeded. Cancel stops the
// engine at its next abort check (result -847).
//
// Received files are written with CR LF line ends unless SetNormaliseLineEnds(false).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cpp_all/transferstatus.h"

namespace tarnel {

class IEventLoop;
class ITransferHost;
class TCommLink;
class TPortSettings;
class TReceiveArea;
class TXferEngine;

class TTransferRunner {
  public:
    TTransferRunner(IEventLoop& loop, ITransferHost& host);
    ~TTransferRunner();

    // 0 when the transfer was prepared and its start posted; -803 for an unknown protocol,
    // -836 when no engine could be made, -801 while another transfer is prepared or running.
    int Send(TCommLink& link, int protocol, std::string spec);
    int Receive(TCommLink& link, int protocol, std::optional<std::string> name);

    bool IsRunning() const { return status_.running; }
    void Cancel() { status_.keepGoing = false; }
    // The result code of the last transfer run.
    int Result() const { return result_; }

    void SetLeadIn(std::string text) { status_.leadIn = std::move(text); }
    void SetNormaliseLineEnds(bool on) { normalise_ = on; }
    bool NormaliseLineEnds() const { return normalise_; }
    // See TXferEngine::SetReceiveArea (not owned; null for none) and SetReplaceExisting.
    void SetReceiveArea(TReceiveArea* area) { area_ = area; }
    void SetReplaceExisting(bool on) { replace_ = on; }
    // See TXferEngine::SetEndAtOnce: for a transfer with nothing after it on the line.
    void SetEndAtOnce(bool on) { endAtOnce_ = on; }
    // Kermit's longest packet (see TKermitEngine::SetPacketLength); 0: from the line's speed.
    void SetKermitPacketLength(int n) { kermitPacket_ = n; }
    // Kermit's window (see TKermitEngine::SetWindow) and whether it offers streaming.
    void SetKermitWindow(int n) { kermitWindow_ = n; }
    void SetKermitStreaming(bool on) { kermitStream_ = on; }
    // Whether Kermit leaves control characters unprefixed (TKermitEngine::SetMinimalPrefixing).
    void SetKermitMinimalPrefixing(bool on) { kermitMinimalPrefix_ = on; }
    TTransferStatus& Status() { return status_; }

  private:
    int Prepare(TCommLink& link, int protocol, bool sending);
    void Run();

    IEventLoop& loop_;
    ITransferHost& host_;
    TTransferStatus status_;
    std::unique_ptr<TXferEngine> engine_;
    std::unique_ptr<TPortSettings> override_;
    std::string argument_;
    bool hasArgument_ = false;
    bool sending_ = false;
    bool normalise_ = true;
    TReceiveArea* area_ = nullptr;
    bool replace_ = false;
    bool endAtOnce_ = false;
    int kermitPacket_ = 0;
    int kermitWindow_ = 1;
    bool kermitStream_ = false;
    bool kermitMinimalPrefix_ = false;
    int result_ = 0;
};

}  // namespace tarnel
