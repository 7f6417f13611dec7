// The ports dialog (PORTSDLG, "Serial Ports"): which device each of COM1 to COM4 opens.
//
// Each port has an editable list of the machine's serial devices (platform/serialdevices.h: the
// stable names under /dev/serial/by-id first) in which any other path may be typed; an empty
// entry means the port's default device, /dev/ttyS<n>. Beside it, what is known of the chosen
// device, and a Test button (ids 201 to 204) that opens the device as a call would and says
// whether it is free, held by another process (which one, when that can be found out), refused
// for permission (with what to do about it) or not there. Refresh lists the devices again (an
// adapter plugged in meanwhile). OK writes the profile section "Ports" (an empty entry removes
// the key); Cancel writes nothing. A profile that cannot be written shows the file error and
// keeps the dialog open.
#pragma once

#include <QDialog>
#include <vector>

#include "platform/serialdevices.h"

class QComboBox;
class QLabel;

namespace tarnel {

class IMessageBox;
class TProfile;

class TPortsDialog : public QDialog {
    Q_OBJECT
  public:
    TPortsDialog(QWidget* parent, TProfile& profile, IMessageBox* box,
                 TDeviceTree tree = TDeviceTree());

    // The device list of port `index` (0 is COM1) and the line that describes its choice.
    QComboBox* Choice(int index) const { return rows_[size_t(index)].choice; }
    QLabel* Status(int index) const { return rows_[size_t(index)].status; }
    // Runs the port test of `index` and shows its answer.
    void Test(int index);
    void Refresh();

    void accept() override;

  private:
    struct Row {
        QComboBox* choice = nullptr;
        QLabel* status = nullptr;
    };
    std::string DeviceOf(int index) const;
    void Describe(int index);

    TProfile& profile_;
    IMessageBox* box_;
    TDeviceTree tree_;
    std::vector<TSerialDevice> devices_;
    std::vector<Row> rows_;
    QLabel* found_ = nullptr;
};

}  // namespace tarnel
