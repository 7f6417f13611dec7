/*
 * Builds the whole About box in its constructor, as one centred column whose OK button accepts the
 * dialog.
 */
#include "app/win/aboutdialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/win/guiresources.h"

namespace tarnel {

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent) {
    EnsureGuiResources();
    setObjectName(QStringLiteral("ABOUTDLG"));
    setWindowTitle(QStringLiteral("About Tarnel Mail"));
    // The dialog is the parent of each widget and deletes them with itself.
    auto* icon = new QLabel(this);
    icon->setPixmap(LoadPicture(QStringLiteral("MAILBOX"), devicePixelRatioF()));
    auto* name = new QLabel(QStringLiteral("<b>Tarnel Mail</b>"), this);
    auto* version = new QLabel(QString::fromLatin1(kVersionText), this);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("id1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    // The casts give the braced list one element type, which the loop needs; its order is the
    // order from top to bottom.
    for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(name),
                       static_cast<QWidget*>(version), static_cast<QWidget*>(ok)})
        layout->addWidget(w, 0, Qt::AlignHCenter);
}

}  // namespace tarnel
