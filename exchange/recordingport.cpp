/*
 * Passes each read and write to the inner port first and then records the bytes that really went
 * through, so failed operations leave no trace in the session.
 */
#include "exchange/recordingport.h"

#include "exchange/sessionrecorder.h"

namespace tarnel {

// The base is initialised before inner_, so inner->Clock() runs before the pointer is moved away.
TRecordingPort::TRecordingPort(std::shared_ptr<TCommPort> inner, TSessionRecorder& recorder)
    : TCommPort(kNoIndex, inner->Clock()), inner_(std::move(inner)), recorder_(recorder) {
    index_ = inner_->Index();
    lastError_ = inner_->LastError();
}

int TRecordingPort::PutChar(uint8_t c) {
    int rc = inner_->PutChar(c);
    lastError_ = inner_->LastError();
    // The result here is a status, 0 for success, not a count.
    if (rc == 0) recorder_.Sent(&c, 1);
    return rc;
}

int TRecordingPort::PutString(std::string_view text) {
    int rc = inner_->PutString(text);
    lastError_ = inner_->LastError();
    // A short write records just the accepted part: 3 of 10 bytes taken gives 3 bytes recorded.
    if (rc > 0)
        recorder_.Sent(reinterpret_cast<const uint8_t*>(text.data()), static_cast<size_t>(rc));
    return rc;
}

int TRecordingPort::Write(const uint8_t* bytes, int n) {
    int rc = inner_->Write(bytes, n);
    lastError_ = inner_->LastError();
    if (rc > 0) recorder_.Sent(bytes, static_cast<size_t>(rc));
    return rc;
}

int TRecordingPort::TransmitChar(uint8_t c) {
    int rc = inner_->TransmitChar(c);
    lastError_ = inner_->LastError();
    if (rc == 0) recorder_.Sent(&c, 1);
    return rc;
}

int TRecordingPort::GetChar() {
    int c = inner_->GetChar();
    lastError_ = inner_->LastError();
    // Negative values are error codes, not bytes.
    if (c >= 0) {
        uint8_t b = static_cast<uint8_t>(c);
        recorder_.Received(&b, 1);
    }
    return c;
}

int TRecordingPort::Read(uint8_t* buffer, int n) {
    int rc = inner_->Read(buffer, n);
    lastError_ = inner_->LastError();
    if (rc > 0) recorder_.Received(buffer, static_cast<size_t>(rc));
    return rc;
}

}  // namespace tarnel
