/*
 * Shows a running transfer as a strip of caption, progress bar and figures. Each caption change
 * enters through Update, which starts or ends the display to match the runner and passes the
 * caption on to a throttled Show. Fill then draws from the stored caption and the runner's status,
 * at once when the strip is visible, otherwise from showEvent. The runner is only borrowed, and
 * its pointer is dropped once Update finds it no longer running.
 */
#include "cpp_all/win/transferwnd.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/win/bigedit.h"
#include "cpp_all/transferrunner.h"

namespace tarnel {
namespace {

// The bar works in thousandths of the file, so byte counts never have to fit its int range.
constexpr int kBarSteps = 1000;

}  // namespace

TTransferWnd::TTransferWnd(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("xferwin"));
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("TransferCaption"));
    caption_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("TransferBar"));
    bar_->setTextVisible(true);
    figures_ = new QLabel(this);
    figures_->setObjectName(QStringLiteral("TransferFigures"));
    figures_->setTextFormat(Qt::PlainText);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("id%1").arg(kCancel));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &TTransferWnd::Cancel);

    auto* top = new QHBoxLayout;
    top->addWidget(caption_, 1);
    top->addWidget(bar_, 2);
    top->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(figures_);
    hide();
}

bool TTransferWnd::Update(TTransferRunner* runner, const QString& caption) {
    const bool running = runner && runner->IsRunning();
    if (!running) {
        if (runner_) End();
        return true;
    }
    if (runner_ != runner) Begin(*runner);
    return Show(caption);
}

void TTransferWnd::Begin(TTransferRunner& runner) {
    runner_ = &runner;
    started_.start();
    // An invalid timer lets the first caption of a new transfer through Show, however recent the
    // previous repaint.
    shown_.invalidate();
    cancel_->setEnabled(true);
    show();
}

void TTransferWnd::End() {
    runner_ = nullptr;
    hide();
}

void TTransferWnd::Cancel() {
    if (!runner_) return;
    runner_->Cancel();
    // The button stays disabled until the next Begin; the strip itself remains until Update sees
    // the runner stopped.
    cancel_->setEnabled(false);
}

bool TTransferWnd::Show(const QString& caption) {
    // A byte count shows only as often as a screen needs; any other caption (an error) at once.
    const int every = isVisible() ? kRepaintMs : kHiddenRepaintMs;
    if (shown_.isValid() && shown_.elapsed() < every && caption.endsWith(QStringLiteral(" bytes")))
        return false;
    shown_.start();
    shownCaption_ = caption;
    // Out of sight the strip only remembers: its labels and bar are set when it shows again.
    stale_ = !isVisible();
    if (!stale_) Fill();
    return true;
}

void TTransferWnd::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Fill dereferences runner_, which is null between transfers.
    if (runner_ && stale_) Fill();
}

void TTransferWnd::Fill() {
    stale_ = false;
    const QString& caption = shownCaption_;
    const TTransferStatus& s = runner_->Status();
    caption_->setText(caption);
    const double bytes = s.byteCount;
    // At least 1 ms is assumed, so the rate never divides by zero.
    const double seconds = std::max<qint64>(started_.elapsed(), 1) / 1000.0;
    const double rate = bytes / seconds;
    QString figures;
    if (!s.fileName.empty() && s.fileName != "<None>")
        figures = TextFromBytes(s.fileName) + QStringLiteral(": ");
    if (s.fileSize > 0) {
        bar_->setRange(0, kBarSteps);
        // 2560 of 10240 bytes gives step 250; a count beyond the announced size stays at 1000.
        bar_->setValue(int(std::min(1.0, bytes / s.fileSize) * kBarSteps));
        figures += tr("%1 of %2").arg(Bytes(bytes), Bytes(s.fileSize));
    } else {
        bar_->setRange(0, 0);  // a busy bar: the sender gave no size
        figures += Bytes(bytes);
    }
    if (bytes > 0) {
        figures += tr(", %1/s").arg(Bytes(rate));
        // The size test keeps the remainder positive before the unsigned cast. With 7680 bytes
        // left at 1024 a second, 7.5 rounds to 8 and shows "0:08".
        if (s.fileSize > s.byteCount && rate > 0)
            figures += tr(", %1 left").arg(Duration(uint32_t((s.fileSize - bytes) / rate + 0.5)));
    }
    figures_->setText(figures);
}

QString TTransferWnd::Bytes(double bytes) {
    if (bytes < 1024) return tr("%1 bytes").arg(qint64(bytes));
    static const char* const units[] = {"KiB", "MiB", "GiB"};
    int unit = -1;
    // The early return guarantees one pass, so unit is a valid index afterwards: 1536 becomes "1.5
    // KiB". Beyond GiB the number just grows.
    while (bytes >= 1024 && unit < 2) {
        bytes /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(bytes, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString TTransferWnd::Duration(uint32_t seconds) {
    // 3723 seconds gives 1, 2 and 3, shown as "1:02:03"; 725 has no hour and shows "12:05".
    const uint32_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

}  // namespace tarnel
