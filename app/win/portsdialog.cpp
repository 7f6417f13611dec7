/*
 * Lets the user pick, describe, test and save a device path for each serial port. The constructor
 * builds one row per port, puts in the saved entries and calls Refresh, which rescans the device
 * tree and refills the lists while keeping the text in each box. That text is the working state:
 * Describe and Test read it through DeviceOf, which puts the port's default in place of an empty
 * entry, and accept reads it again to store it in the profile.
 */
#include "app/win/portsdialog.h"

#include <sys/stat.h>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>

#include "app/win/idbutton.h"
#include "platform/messagebox.h"
#include "platform/portcheck.h"
#include "platform/portmap.h"
#include "platform/profile.h"

namespace tarnel {
namespace {

// Test buttons take consecutive ids from here, one per port, so port index 2 gets 203. kRefreshId
// has to stay beyond the last of them.
constexpr int kFirstTestId = 201;
constexpr int kRefreshId = 210;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TPortsDialog::TPortsDialog(QWidget* parent, TProfile& profile, IMessageBox* box, TDeviceTree tree)
    : QDialog(parent), profile_(profile), box_(box), tree_(std::move(tree)) {
    setObjectName(QStringLiteral("PORTSDLG"));
    setWindowTitle(QStringLiteral("Serial Ports"));

    auto* intro = new QLabel(
        QStringLiteral("Choose the device each port opens. The names under "
                       "/dev/serial/by-id stay the same whichever USB socket an adapter is in."),
        this);
    intro->setWordWrap(true);
    found_ = new QLabel(this);
    found_->setObjectName(QStringLiteral("found"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    for (int i = 0; i < kServicePorts; ++i) {
        Row row;
        row.choice = new QComboBox(this);
        row.choice->setObjectName(QStringLiteral("port%1").arg(i + 1));
        row.choice->setEditable(true);
        // Otherwise pressing Enter in the edit field would add the typed path to the list as an
        // item.
        row.choice->setInsertPolicy(QComboBox::NoInsert);
        row.choice->setMinimumContentsLength(52);
        row.choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        row.choice->lineEdit()->setPlaceholderText(Q(DefaultPortDevice(i)) +
                                                   QStringLiteral(" (default)"));
        row.status = new QLabel(this);
        row.status->setObjectName(QStringLiteral("status%1").arg(i + 1));
        row.status->setWordWrap(true);
        row.status->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* label = new QLabel(QStringLiteral("COM&%1:").arg(i + 1), this);
        label->setBuddy(row.choice);
        QPushButton* test = IdButton(this, QStringLiteral("Test"), kFirstTestId + i);
        grid->addWidget(label, 2 * i, 0);
        grid->addWidget(row.choice, 2 * i, 1);
        grid->addWidget(test, 2 * i, 2);
        grid->addWidget(row.status, 2 * i + 1, 1, 1, 2);
        connect(test, &QPushButton::clicked, this, [this, i] { Test(i); });
        // editTextChanged fires for typing and for picking an item alike, so the status line
        // follows both.
        connect(row.choice, &QComboBox::editTextChanged, this, [this, i] { Describe(i); });
        // Describe and Test index rows_ by port, so nothing may change this box's text between the
        // connect above and this line.
        rows_.push_back(row);
    }
    grid->setColumnStretch(1, 1);

    QPushButton* refresh = IdButton(this, QStringLiteral("&Refresh"), kRefreshId);
    QPushButton* ok = IdButton(this, QStringLiteral("OK"), 1);
    ok->setDefault(true);
    QPushButton* cancel = IdButton(this, QStringLiteral("Cancel"), 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(found_);
    layout->addSpacing(4);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    connect(refresh, &QPushButton::clicked, this, &TPortsDialog::Refresh);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The entries go in before Refresh, which keeps them and then describes every row. An empty
    // entry depends on that call, since setting empty text on an empty box raises no change
    // signal.
    for (int i = 0; i < kServicePorts; ++i)
        rows_[size_t(i)].choice->setEditText(Q(PortEntry(profile_, i)));
    Refresh();
}

void TPortsDialog::Refresh() {
    devices_ = ListSerialDevices(tree_);
    if (devices_.empty())
        found_->setText(QStringLiteral("No serial device found under %1: plug the adapter in and "
                                       "press Refresh, or type the device's path.")
                            .arg(Q(tree_.dev)));
    else
        found_->setText(devices_.size() == 1
                            ? QStringLiteral("1 serial device found.")
                            : QStringLiteral("%1 serial devices found.").arg(devices_.size()));
    for (int i = 0; i < kServicePorts; ++i) {
        QComboBox* c = rows_[size_t(i)].choice;
        QString current = c->currentText();
        // Clearing and refilling change the edit text step by step, and each change would run
        // Describe on a passing value. With signals blocked, Describe has to be called by hand
        // once the text is back.
        c->blockSignals(true);
        c->clear();
        // The blank first item lets the user go back to the default device from the list, because
        // DeviceOf reads empty text as the default.
        c->addItem(QString());
        for (const TSerialDevice& d : devices_) {
            c->addItem(Q(d.path));
            c->setItemData(c->count() - 1, Q(d.Description()), Qt::ToolTipRole);
        }
        // Restores what the box held before the refill, even a path that is not among the devices
        // found.
        c->setEditText(current);
        c->blockSignals(false);
        Describe(i);
    }
}

std::string TPortsDialog::DeviceOf(int index) const {
    std::string entry = rows_[size_t(index)].choice->currentText().trimmed().toStdString();
    return entry.empty() ? DefaultPortDevice(index) : entry;
}

// Looks for a description in three steps: a device from the last scan, then a network address,
// then the file system. It opens nothing, so it can run on every keystroke; only Test tries the
// port.
void TPortsDialog::Describe(int index) {
    std::string device = DeviceOf(index);
    QString text;
    // A device matches by its listed path or by its node, so typing the plain node name finds the
    // same description as picking the listed name.
    for (const TSerialDevice& d : devices_)
        if (d.path == device || d.node == device) text = Q(d.Description());
    if (text.isEmpty() && device.find("://") != std::string::npos) {
        text = Q(device) + QStringLiteral(": a modem over the network");
    } else if (text.isEmpty()) {
        struct stat st {};
        // stat follows symbolic links, so a link is judged by the device it points to, and a
        // dangling link counts as not present.
        if (::stat(device.c_str(), &st) != 0)
            text = Q(device) + QStringLiteral(": not present");
        else if (!S_ISCHR(st.st_mode))
            text = Q(device) + QStringLiteral(": not a device");
        else
            text = Q(device);
    }
    rows_[size_t(index)].status->setText(text);
}

// Checks the device now in the box, saved or not. The answer replaces the description until the
// text changes or Refresh runs.
void TPortsDialog::Test(int index) {
    TPortCheck check = CheckPort(DeviceOf(index));
    rows_[size_t(index)].status->setText(Q(DescribePortCheck(check)));
}

void TPortsDialog::accept() {
    for (int i = 0; i < kServicePorts; ++i) {
        // Takes the raw text and not DeviceOf, so that an empty entry is stored as empty and not
        // as the path of the default device.
        std::string entry = rows_[size_t(i)].choice->currentText().trimmed().toStdString();
        // Cleared first so that a failure that sets no errno is not reported with a stale code
        // from an earlier call.
        errno = 0;
        if (!SetPortEntry(profile_, i, entry)) {
            if (box_) ShowFileError(*box_, FileErrorFromErrno(errno), profile_.Path());
            return;
        }
    }
    QDialog::accept();
}

}  // namespace tarnel
