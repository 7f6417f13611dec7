// TPortSettings: keeps a port's line settings (baud rate, parity, data bits, stop bits).
//
// Made on a port, it reads the settings in force into both its current and its remembered set;
// Apply and the Set* calls change the current set and the port; the destructor puts the
// remembered set back. Made without a port it only holds the defaults 1200/N/8/1.
#pragma once

#include <cstdint>

namespace tarnel {

class TCommPort;

class TPortSettings {
  public:
    explicit TPortSettings(TCommPort* port = nullptr);
    ~TPortSettings();
    TPortSettings(const TPortSettings&) = delete;
    TPortSettings& operator=(const TPortSettings&) = delete;

    // Stores the values as current and applies them: 0, or -801 when there is no port or the
    // port refused them (the current set then holds the refused values, as the port's record
    // does not).
    int Apply(int32_t baud, char parity, int dataBits, int stopBits);
    // Change one value and apply; on failure the previous value is put back. Each answers the
    // value now current.
    char SetParity(char parity);
    int SetDataBits(int bits);
    int SetStopBits(int bits);
    int32_t SetBaud(int32_t baud);

    int32_t Baud() const { return baud_; }
    char Parity() const { return parity_; }
    int DataBits() const { return dataBits_; }
    int StopBits() const { return stopBits_; }
    int32_t RememberedBaud() const { return oldBaud_; }
    char RememberedParity() const { return oldParity_; }
    int RememberedDataBits() const { return oldDataBits_; }
    int RememberedStopBits() const { return oldStopBits_; }

  private:
    int32_t baud_ = 1200;
    char parity_ = 'N';
    int dataBits_ = 8;
    int stopBits_ = 1;
    int32_t oldBaud_ = 1200;
    char oldParity_ = 'N';
    int oldDataBits_ = 8;
    int oldStopBits_ = 1;
    TCommPort* port_;
};

}  // namespace tarnel
