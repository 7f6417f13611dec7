/*
 * Builds a frameless start-up window from three centred labels and puts it on the screen without
 * waiting for the main event loop. The constructor only lays it out; ShowNow sizes, places and
 * paints it.
 */
#include "app/win/splashwindow.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/win/aboutdialog.h"
#include "app/win/guiresources.h"

namespace tarnel {

TSplashWindow::TSplashWindow() {
    EnsureGuiResources();
    setObjectName(QStringLiteral("SPLASHDLG"));
    setWindowTitle(QStringLiteral("Tarnel Mail"));
    setWindowFlags(Qt::SplashScreen);
    auto* icon = new QLabel(this);
    // Drawn twice as large, not blown up.
    icon->setPixmap(QPixmap(QStringLiteral(":/images/MAILBOX@2x.png")));
    auto* name = new QLabel(QStringLiteral("<h2>Tarnel Mail</h2>"), this);
    auto* version = new QLabel(QString::fromLatin1(kVersionText), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    for (QLabel* l : {icon, name, version})
        layout->addWidget(l, 0, Qt::AlignHCenter);
    setStyleSheet(
        QStringLiteral("TSplashWindow { background: #d4d0c8; border: 2px solid #404040; }"));
}

void TSplashWindow::ShowNow() {
    // The size must be settled before centring, which uses it: 400 wide on a 1920 wide screen
    // gives x 960 - 200 = 760.
    adjustSize();
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect s = screen->geometry();
        move(s.width() / 2 - width() / 2, s.height() / 2 - height() / 2);
    }
    show();
    repaint();
    // Lets pending window events through, while key presses and clicks stay queued for later.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace tarnel
