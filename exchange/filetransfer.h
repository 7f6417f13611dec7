// The file transfer of a script state: an Upload or a Download started when the state is
// entered, and the states to go to when it succeeds (Then) or fails (Else).
//
// An upload sends the exchange file built from the current letter; StripCR and StripLF drop
// carriage returns or line feeds while it is built (only one of the two can be given). A
// download receives into the exchange file; an ASCII download may carry a marker: the received
// text is cut at the last line that begins with it. The two state names hold at most 31
// characters and may be empty (an empty name never resolves); the targets are null until
// TCompiledScript::Resolve links them, and they are never stored.
//
// ".scc" record: words direction, protocol, stripLF, stripCR; word 1 and the marker as a short
// string, or word 0; short strings successName and failureName. Read puts the stream in the bad
// state for values no compile could have written (direction, protocol or a strip flag out of
// range, both strip flags, a marker on anything but an ASCII download).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "exchange/scriptlanguage.h"
#include "stream/pstream.h"

namespace tarnel {

class TScriptState;

class TFileTransfer final : public TPersistent {
  public:
    static constexpr std::string_view kStreamableName = "TFileTransfer";

    TFileTransfer() = default;
    TFileTransfer(TransferDirection direction, TransferProtocol protocol)
        : direction_(direction), protocol_(protocol) {}

    TransferDirection Direction() const { return direction_; }
    TransferProtocol Protocol() const { return protocol_; }
    bool StripLF() const { return stripLF_ != 0; }
    bool StripCR() const { return stripCR_ != 0; }
    const std::optional<std::string>& Marker() const { return marker_; }
    const std::string& SuccessName() const { return successName_; }
    const std::string& FailureName() const { return failureName_; }
    TScriptState* SuccessTarget() const { return successTarget_; }
    TScriptState* FailureTarget() const { return failureTarget_; }

    void SetStripLF(bool on) { stripLF_ = on ? 1 : 0; }
    void SetStripCR(bool on) { stripCR_ = on ? 1 : 0; }
    void SetMarker(std::optional<std::string> m) { marker_ = std::move(m); }
    void SetSuccessName(std::string_view name) { successName_ = StateName(name); }
    void SetFailureName(std::string_view name) { failureName_ = StateName(name); }
    void SetSuccessTarget(TScriptState* s) { successTarget_ = s; }
    void SetFailureTarget(TScriptState* s) { failureTarget_ = s; }

    bool operator==(const TFileTransfer& o) const {
        return direction_ == o.direction_ && protocol_ == o.protocol_ && stripLF_ == o.stripLF_ &&
               stripCR_ == o.stripCR_ && marker_ == o.marker_ && successName_ == o.successName_ &&
               failureName_ == o.failureName_;
    }

    std::string StreamableName() const override { return std::string(kStreamableName); }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  private:
    TransferDirection direction_ = TransferDirection::Download;
    TransferProtocol protocol_ = TransferProtocol::Error;
    uint16_t stripLF_ = 0;
    uint16_t stripCR_ = 0;
    std::optional<std::string> marker_;
    std::string successName_;
    std::string failureName_;
    TScriptState* successTarget_ = nullptr;
    TScriptState* failureTarget_ = nullptr;
};

}  // namespace tarnel
