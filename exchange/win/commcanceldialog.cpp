/*
 * Puts a yes/no question over the main window and reports the choice through a callback. Buttons,
 * Escape and the window's close button end in done(), the one place where the callback runs.
 */
#include "exchange/win/commcanceldialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/win/idbutton.h"

namespace tarnel {

TCommCancelDialog::TCommCancelDialog(QWidget* mainWindow, std::function<void(bool)> answer)
    : QDialog(mainWindow), answer_(std::move(answer)) {
    setObjectName(QStringLiteral("COMMCANCEL_DLG"));
    setWindowTitle(QStringLiteral("Warning:"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("You are still online, abort the connection?"), this);
    text->setObjectName(QStringLiteral("id100"));
    QPushButton* yes = IdButton(this, QStringLiteral("&Y"), kYes);
    QPushButton* no = IdButton(this, QStringLiteral("&N"), kNo);
    no->setDefault(true);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(no);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    QApplication::beep();
}

void TCommCancelDialog::done(int result) {
    QDialog::done(result);
    // WA_DeleteOnClose deletes through deleteLater, so answer_ can still be read after
    // QDialog::done. Moving it into a local first means a second done(), even one from inside the
    // callback, finds nothing to call.
    if (auto answer = std::move(answer_)) {
        // A moved-from std::function has an unspecified value; only this assignment makes it
        // surely empty.
        answer_ = nullptr;
        answer(result == QDialog::Accepted);
    }
}

}  // namespace tarnel
