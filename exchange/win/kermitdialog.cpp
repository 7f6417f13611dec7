/*
 * Edits a private copy of one service's Kermit settings. The constructor loads the controls from
 * that copy, and accept() reads them back into it before the dialog closes. Cancel skips the
 * reading back, so the caller's object is never touched and Settings() still gives what was passed
 * in.
 */
#include "exchange/win/kermitdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tarnel {

TKermitDialog::TKermitDialog(QWidget* parent, const TKermitSettings& settings,
                             const std::string& serviceName)
    : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("KERMITDLG"));
    setWindowTitle(QStringLiteral("Kermit Settings"));
    const TKermitSettings& now = settings_;

    auto* intro = new QLabel(
        QStringLiteral("What calls to %1 offer a Kermit peer. A peer that does not offer the same "
                       "gets short packets, one at a time.")
            .arg(QString::fromStdString(serviceName)),
        this);
    intro->setWordWrap(true);

    packet_ = new QSpinBox(this);
    packet_->setObjectName(QStringLiteral("packetLength"));
    // The range has to come before the value: a spin box starts with 0 to 99 and setValue clamps
    // to the range in force, so a stored 9024 would turn into 99.
    packet_->setRange(0, 9024);
    // Qt shows this text in place of the number at the range's minimum, so 0 must stay the lower
    // bound for "Automatic" to appear.
    packet_->setSpecialValueText(QStringLiteral("Automatic"));
    packet_->setValue(now.packetLength);
    packet_->setToolTip(
        QStringLiteral("The longest packet (10 to 9024 characters); Automatic: what the line "
                       "carries in two seconds"));
    window_ = new QSpinBox(this);
    window_->setObjectName(QStringLiteral("window"));
    window_->setRange(1, 31);
    // A stored value outside the range is clamped here, and OK then keeps the clamped one: 40
    // shows as 31 and is returned as 31.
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

    minimalPrefix_ = new QCheckBox(QStringLiteral("Send most control characters &bare"), this);
    minimalPrefix_->setObjectName(QStringLiteral("minimalPrefix"));
    minimalPrefix_->setChecked(now.minimalPrefix);
    minimalPrefix_->setToolTip(
        QStringLiteral("About a tenth faster on binary files; only for a connection that "
                       "carries every byte as it is (NUL, SOH, CR, LF, Ctrl-D, Ctrl-U, 255, "
                       "and XON/XOFF on software flow control, stay prefixed)"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Longest &packet:"), packet_);
    form->addRow(QStringLiteral("Sliding &window:"), window_);
    // The empty label puts the check box in the field column, in line with the spin boxes.
    form->addRow(QString(), streaming_);
    form->addRow(QString(), minimalPrefix_);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    // accept() is virtual, so this connection runs the override below and not only QDialog's
    // version.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// The controls are read before QDialog::accept, because that call ends exec() and emits
// accepted(), after which the caller may read Settings() at once.
void TKermitDialog::accept() {
    settings_.packetLength = packet_->value();
    settings_.window = window_->value();
    settings_.streaming = streaming_->isChecked();
    settings_.minimalPrefix = minimalPrefix_->isChecked();
    QDialog::accept();
}

}  // namespace tarnel
