/*
 * Keeps a print job cancellable from inside its own loop: each Continue() call lets pending events
 * run, where a Cancel click sets the flag that the same call then reads.
 */
#include "store/win/abortdialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/win/idbutton.h"

namespace tarnel {

TAbortDialog::TAbortDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AbortDlg"));
    setWindowTitle(QStringLiteral("Tarnel Mail"));
    setModal(false);
    auto* text = new QLabel(QStringLiteral("Sending letter to print spooler"), this);
    QPushButton* cancel = IdButton(this, tr("Cancel"), 2);
    connect(cancel, &QPushButton::clicked, this, &TAbortDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    cancel->setFocus();
}

bool TAbortDialog::Continue() {
    emit PageEnded(++pages_);
    // Has to come before the flag is read, so that a click still waiting in the queue counts at
    // this page end and not at the next.
    QCoreApplication::processEvents();
    return !cancelled_;
}

}  // namespace tarnel
