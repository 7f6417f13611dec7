/*
 * Carries a current and a remembered copy of four line settings. The remembered copy is taken
 * once, at construction, and goes back to the port at destruction, so the port must outlive the
 * object.
 */
#include "cpp_all/portsettings.h"

#include "cpp_all/commerror.h"
#include "cpp_all/commport.h"

namespace tarnel {

TPortSettings::TPortSettings(TCommPort* port) : port_(port) {
    if (!port_) return;
    port_->GetParams(baud_, parity_, dataBits_, stopBits_);
    oldBaud_ = baud_;
    oldParity_ = parity_;
    oldDataBits_ = dataBits_;
    oldStopBits_ = stopBits_;
}

TPortSettings::~TPortSettings() {
    if (port_) Apply(oldBaud_, oldParity_, oldDataBits_, oldStopBits_);
}

int TPortSettings::Apply(int32_t baud, char parity, int dataBits, int stopBits) {
    baud_ = baud;
    parity_ = parity;
    dataBits_ = dataBits;
    stopBits_ = stopBits;
    if (!port_ || port_->SetParams(baud, parity, dataBits, stopBits) != 0) return CommError::Failed;
    return 0;
}

char TPortSettings::SetParity(char parity) {
    char old = parity_;
    // Apply has already overwritten parity_, hence the saved value. Only this field goes back; the
    // port is not called again.
    if (Apply(baud_, parity, dataBits_, stopBits_) != 0) parity_ = old;
    return parity_;
}

int TPortSettings::SetDataBits(int bits) {
    int old = dataBits_;
    if (Apply(baud_, parity_, bits, stopBits_) != 0) dataBits_ = old;
    return dataBits_;
}

int TPortSettings::SetStopBits(int bits) {
    int old = stopBits_;
    if (Apply(baud_, parity_, dataBits_, bits) != 0) stopBits_ = old;
    return stopBits_;
}

int32_t TPortSettings::SetBaud(int32_t baud) {
    int32_t old = baud_;
    // With 1200 current and 9600 refused, baud_ goes to 9600 and back, and 1200 is answered.
    if (Apply(baud, parity_, dataBits_, stopBits_) != 0) baud_ = old;
    return baud_;
}

}  // namespace tarnel
