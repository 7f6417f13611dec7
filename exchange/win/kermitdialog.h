// The Kermit settings of one service ("Kermit Settings"), opened from the mail service editor.
//
// The longest packet (0: "Automatic", what the line carries in two seconds; else 10 to 9024),
// the sliding window offered (1 to 31; 1: each packet waits for its acknowledgement) and
// whether streaming is offered (only for a line that loses nothing), and whether control
// characters go bare (only for a line that carries every byte). It opens with the settings
// it is given and writes nothing itself: OK leaves what the controls hold in Settings(), and the
// service editor that opened it keeps them until its own OK saves them with the service.
#pragma once

#include <QDialog>
#include <string>

#include "exchange/kermitsettings.h"

class QCheckBox;
class QSpinBox;

namespace tarnel {

class TKermitDialog : public QDialog {
    Q_OBJECT
  public:
    TKermitDialog(QWidget* parent, const TKermitSettings& settings, const std::string& serviceName);

    QSpinBox* PacketLength() const { return packet_; }
    QSpinBox* Window() const { return window_; }
    QCheckBox* Streaming() const { return streaming_; }
    QCheckBox* MinimalPrefix() const { return minimalPrefix_; }

    // What the controls held at OK (before it: the settings the dialog opened with).
    const TKermitSettings& Settings() const { return settings_; }

    void accept() override;

  private:
    TKermitSettings settings_;
    QSpinBox* packet_ = nullptr;
    QSpinBox* window_ = nullptr;
    QCheckBox* streaming_ = nullptr;
    QCheckBox* minimalPrefix_ = nullptr;
};

}  // namespace tarnel
