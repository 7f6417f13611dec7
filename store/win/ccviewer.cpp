/*
 * Shows a letter's carbon copies in a list that is filled once, in the constructor. The letter is
 * not kept, so later changes to it do not appear.
 */
#include "store/win/ccviewer.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/win/bigedit.h"
#include "store/letter.h"

namespace tarnel {

TCCViewer::TCCViewer(QWidget* parent, const TLetter& letter) : QDialog(parent) {
    setObjectName(QStringLiteral("CCVIEWER"));
    setWindowTitle(QStringLiteral("CC List:"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("id102"));
    // Starts at 2 because the first two entries are not carbon copies, the same rule as in
    // TCCEditor.
    for (size_t i = 2; i < letter.Addresses().Count(); ++i)
        list_->addItem(TextFromBytes(letter.Addresses().DisplayName(i)));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("id1"));
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace tarnel
