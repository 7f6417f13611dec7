// The Kermit settings of one service ("Kermit Settings"), opened from the mail service editor.
//
// The longest packet (0: "Automatic", what the line carries in two seconds; else 10 to 9024),
// the sliding window offered (1 to 31; 1: each packet waits for its acknowledgement) and
// whether streaming is offered (only for a line that loses nothing). It opens with what a call
// to the service would use ([Kermit NAME] before [Kermit]); OK saves them as the service's own
// (TKermitSettings::SaveForService); Cancel writes nothing. A profile that cannot be written
// shows the file error and keeps the dialog open.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QSpinBox;

namespace tarnel {

class IMessageBox;
class TProfile;

class TKermitDialog : public QDialog {
    Q_OBJECT
  public:
    TKermitDialog(QWidget* parent, TProfile& profile, std::string serviceName, IMessageBox* box);

    QSpinBox* PacketLength() const { return packet_; }
    QSpinBox* Window() const { return window_; }
    QCheckBox* Streaming() const { return streaming_; }

    void accept() override;

  private:
    TProfile& profile_;
    std::string service_;
    IMessageBox* box_;
    QSpinBox* packet_ = nullptr;
    QSpinBox* window_ = nullptr;
    QCheckBox* streaming_ = nullptr;
};

}  // namespace tarnel
