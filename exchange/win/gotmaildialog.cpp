/*
 * Tells the user how many letters came, then goes away by itself. The button and a one-shot timer
 * both end in accept(), and WA_DeleteOnClose then frees the dialog together with its child timer.
 */
#include "exchange/win/gotmaildialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/win/bigedit.h"
#include "app/win/idbutton.h"
#include "platform/strings.h"

namespace tarnel {

TGotMailDialog::TGotMailDialog(QWidget* mainWindow, int count) : QDialog(mainWindow) {
    setObjectName(QStringLiteral("GOTMAIL_DLG"));
    setWindowTitle(QStringLiteral("Tarnel Mail"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("id%1").arg(kText));
    text->setAlignment(Qt::AlignCenter);
    text->setText(
        TextFromBytes(FormatString("YOU HAVE MAIL: \n\n%d letters received.", long(count))));
    QPushButton* ok = IdButton(this, QStringLiteral("OK"), 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(kCloseMs);
    connect(timer_, &QTimer::timeout, this, &QDialog::accept);
    timer_->start();
}

// Starting a running timer again drops the time already counted and replaces the interval. The
// timer stays single-shot.
void TGotMailDialog::SetCloseAfter(int ms) {
    timer_->start(ms);
}

// Centring waits until the dialog is shown, when its size is settled.
void TGotMailDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect area = s->geometry();
        QRect r = frameGeometry();
        // On a screen 1024 wide at x 0, a frame 300 wide goes to x 362. One 1100 wide would get
        // -38, which is raised to 0 so that its left edge can be seen.
        move(std::max(area.x() + (area.width() - r.width()) / 2, 0),
             std::max(area.y() + (area.height() - r.height()) / 2, 0));
    }
}

}  // namespace tarnel
