/*
 * Stores a file transfer as a fixed run of fields and reads it back. The fields carry no tags, so
 * Write and Read have to keep the same order.
 */
#include "exchange/filetransfer.h"

#include "exchange/sccfields.h"

namespace tarnel {

void TFileTransfer::Write(TPStreamOut& os) const {
    os.WriteWord(static_cast<uint16_t>(direction_));
    os.WriteWord(static_cast<uint16_t>(protocol_));
    os.WriteWord(stripLF_);
    os.WriteWord(stripCR_);
    WriteOptionalText(os, marker_);
    os.WriteShortString(successName_);
    os.WriteShortString(failureName_);
}

void TFileTransfer::Read(TPStreamIn& is) {
    direction_ = static_cast<TransferDirection>(ReadWordIn(is, 0, 1));
    protocol_ = static_cast<TransferProtocol>(
        ReadWordIn(is, static_cast<uint16_t>(TransferProtocol::Xmodem),
                   static_cast<uint16_t>(TransferProtocol::Ascii)));
    stripLF_ = ReadWordIn(is, 0, 1);
    stripCR_ = ReadWordIn(is, 0, 1);
    marker_ = ReadOptionalText(is);
    successName_ = ReadStateName(is);
    failureName_ = ReadStateName(is);
    // Targets are not stored; they stay null until the script's names are linked.
    successTarget_ = failureTarget_ = nullptr;
    const bool asciiDownload =
        direction_ == TransferDirection::Download && protocol_ == TransferProtocol::Ascii;
    // Values that are each in range can still contradict one another: an upload with a marker, for
    // example, turns the stream bad, and ReadScc then drops the whole script.
    if ((stripLF_ && stripCR_) || (marker_ && !asciiDownload)) is.SetState(StreamState::Bad);
}

}  // namespace tarnel
