#include "exchange/win/kermitdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cerrno>

#include "exchange/kermitsettings.h"
#include "platform/messagebox.h"
#include "platform/profile.h"

namespace tarnel {

TKermitDialog::TKermitDialog(QWidget* parent, TProfile& profile, std::string serviceName,
                             IMessageBox* box)
    : QDialog(parent), profile_(profile), service_(std::move(serviceName)), box_(box) {
    setObjectName(QStringLiteral("KERMITDLG"));
    setWindowTitle(QStringLiteral("Kermit Settings"));
    const TKermitSettings now = TKermitSettings::ForService(&profile_, service_);

    auto* intro = new QLabel(
        QStringLiteral("What calls to %1 offer a Kermit peer. A peer that does not offer the same "
                       "gets short packets, one at a time.")
            .arg(QString::fromStdString(service_)),
        this);
    intro->setWordWrap(true);

    packet_ = new QSpinBox(this);
    packet_->setObjectName(QStringLiteral("packetLength"));
    packet_->setRange(0, 9024);
    packet_->setSpecialValueText(QStringLiteral("Automatic"));
    packet_->setValue(now.packetLength);
    packet_->setToolTip(
        QStringLiteral("The longest packet (10 to 9024 characters); Automatic: what the line "
                       "carries in two seconds"));
    window_ = new QSpinBox(this);
    window_->setObjectName(QStringLiteral("window"));
    window_->setRange(1, 31);
    window_->setValue(now.window);
    window_->setToolTip(
        QStringLiteral("Packets sent before the first is acknowledged; 1: each waits for its "
                       "acknowledgement"));
    streaming_ = new QCheckBox(QStringLiteral("Offer &streaming (no acknowledgements)"), this);
    streaming_->setObjectName(QStringLiteral("streaming"));
    streaming_->setChecked(now.streaming);
    streaming_->setToolTip(
        QStringLiteral("Only for a connection that loses nothing, such as a modem with error "
                       "correction or a network link"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Longest &packet:"), packet_);
    form->addRow(QStringLiteral("Sliding &window:"), window_);
    form->addRow(QString(), streaming_);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TKermitDialog::accept() {
    TKermitSettings s;
    s.packetLength = packet_->value();
    s.window = window_->value();
    s.streaming = streaming_->isChecked();
    errno = 0;
    if (!s.SaveForService(profile_, service_)) {
        if (box_) ShowFileError(*box_, FileErrorFromErrno(errno), profile_.Path());
        return;
    }
    QDialog::accept();
}

}  // namespace tarnel
