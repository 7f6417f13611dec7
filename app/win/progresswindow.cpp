/*
 * Shows progress for work that runs on the calling thread, which has to call Step again and again
 * to keep the window painted.
 */
#include "app/win/progresswindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tarnel {
namespace {

constexpr int kRepaintMs = 100;

}  // namespace

TProgressWindow::TProgressWindow(QWidget* parent, const QString& caption) : QDialog(parent) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(caption);
    // No close box is offered, as closing the window would not stop the work.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("ProgressText"));
    text_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    resize(360, 90);
    // It stays enabled while its parent is disabled.
    setWindowModality(Qt::NonModal);
}

void TProgressWindow::Step(const QString& text, int value, int maximum) {
    // The timer is invalid until the first call, so that one always paints. After it, calls at 40
    // and 90 ms are dropped and one at 100 ms paints; a dropped text is not kept for later.
    if (shown_.isValid() && shown_.elapsed() < kRepaintMs) return;
    shown_.start();
    if (!isVisible()) show();
    text_->setText(text);
    bar_->setRange(0, maximum);
    // A value beyond the maximum shows as a full bar.
    bar_->setValue(maximum ? std::min(value, maximum) : 0);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace tarnel
