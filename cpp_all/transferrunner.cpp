/*
 * Runs a transfer in two stages. Send or Receive stores the argument and calls Prepare, which
 * builds and configures the engine and posts Run; Run then drives the engine to its end and
 * reports to the host. A non-null engine_ marks the runner as busy from Prepare until just before
 * TransferFinished. The engine gets its options in Prepare, except the ASCII lead-in, which Run
 * hands over.
 */
#include "cpp_all/transferrunner.h"

#include "cpp_all/asciiengine.h"
#include "cpp_all/commerror.h"
#include "cpp_all/commlink.h"
#include "cpp_all/kermitengine.h"
#include "cpp_all/portsettings.h"
#include "cpp_all/transferhost.h"
#include "cpp_all/xferresult.h"
#include "cpp_all/ymodemengine.h"
#include "cpp_all/zmodemengine.h"
#include "platform/eventloop.h"

namespace tarnel {
namespace {

constexpr uint32_t kAsciiLineDelayMs = 200;

}  // namespace

TTransferRunner::TTransferRunner(IEventLoop& loop, ITransferHost& host)
    : loop_(loop), host_(host), status_(host) {}

TTransferRunner::~TTransferRunner() = default;

int TTransferRunner::Prepare(TCommLink& link, int protocol, bool sending) {
    if (engine_) return CommError::Failed;
    status_.protocolType = protocol;
    switch (protocol) {
        case Protocol::Xmodem:
            engine_ = std::make_unique<TXmodemEngine>(link, &status_);
            break;
        case Protocol::Ymodem:
            engine_ = std::make_unique<TYmodemEngine>(link, &status_);
            break;
        case Protocol::Kermit: {
            auto kermit = std::make_unique<TKermitEngine>(link, &status_);
            kermit->SetPacketLength(kermitPacket_);
            kermit->SetWindow(kermitWindow_);
            kermit->SetStreaming(kermitStream_);
            kermit->SetMinimalPrefixing(kermitMinimalPrefix_);
            engine_ = std::move(kermit);
            break;
        }
        case Protocol::Zmodem:
            engine_ = std::make_unique<TZmodemEngine>(link, &status_);
            break;
        case Protocol::Ascii:
            engine_ = std::make_unique<TAsciiEngine>(link, &status_, kAsciiLineDelayMs);
            break;
        default:
            // engine_ is still null here, so a refused protocol leaves the runner free for another
            // call.
            return CommError::NotSupported;
    }
    if (protocol != Protocol::Ascii && protocol != Protocol::Kermit) {
        // The constructor has just read the port's settings, so Baud() is the speed in force and
        // only the framing changes.
        override_ = std::make_unique<TPortSettings>(&link.Port());
        override_->Apply(override_->Baud(), 'N', 8, 1);
    }
    engine_->SetNormaliseLineEnds(normalise_);
    engine_->SetReceiveArea(area_);
    engine_->SetReplaceExisting(replace_);
    engine_->SetEndAtOnce(endAtOnce_);
    status_.protocolName = TXferStatus::ProtocolName(protocol);
    status_.directionWord = sending ? "send" : "receive";
    sending_ = sending;
    // The callback holds this, so the runner must outlive the posted start.
    loop_.Post([this] { Run(); });
    return 0;
}

int TTransferRunner::Send(TCommLink& link, int protocol, std::string spec) {
    // Tested before argument_ is touched, since Prepare's own test would come after a pending
    // transfer's argument was overwritten.
    if (engine_) return CommError::Failed;
    argument_ = std::move(spec);
    hasArgument_ = true;
    return Prepare(link, protocol, true);
}

int TTransferRunner::Receive(TCommLink& link, int protocol, std::optional<std::string> name) {
    if (engine_) return CommError::Failed;
    hasArgument_ = name.has_value();
    argument_ = name.value_or(std::string());
    return Prepare(link, protocol, false);
}

void TTransferRunner::Run() {
    if (!engine_) return;
    std::string saved = host_.Caption();
    host_.SetCaption(status_.protocolName + ": " + status_.directionWord);
    status_.keepGoing = true;
    status_.running = true;
    status_.shownBytes = 0;
    if (auto* ascii = dynamic_cast<TAsciiEngine*>(engine_.get())) ascii->SetLeadIn(status_.leadIn);
    // A missing name goes as null and so stays distinct from an empty one.
    int answer = sending_ ? engine_->Send(argument_)
                          : engine_->Receive(hasArgument_ ? argument_.c_str() : nullptr);
    status_.running = false;
    override_.reset();
    result_ = answer;
    host_.SetCaption(saved);
    // Empties engine_ before the host is told, so the host can start the next transfer from
    // TransferFinished; the old engine lives until Run returns.
    std::unique_ptr<TXferEngine> done = std::move(engine_);
    host_.TransferFinished(answer == 0);
}

}  // namespace tarnel
