/*
 * Builds the whole dialog in its constructor: each log line is decoded with TextFromBytes and
 * becomes one list item, and the Ok button ends the dialog as accepted. The widgets are children
 * of the dialog and are deleted with it.
 */
#include "app/win/errorlogdialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/win/bigedit.h"
#include "platform/strings.h"

namespace tarnel {
namespace {

// Counted in bytes of the stored string, since the cut comes before decoding.
constexpr size_t kCaptionMax = 63;

}  // namespace

TErrorLogDialog::TErrorLogDialog(QWidget* parent, const std::vector<std::string>& lines,
                                 int captionId, const char* dialogName)
    : QDialog(parent) {
    setObjectName(QString::fromLatin1(dialogName));
    setWindowTitle(TextFromBytes(LoadString(captionId).substr(0, kCaptionMax)));
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("id101"));
    list->setSortingEnabled(false);
    for (const std::string& line : lines)
        list->addItem(TextFromBytes(line));
    auto* ok = new QPushButton(tr("Ok"), this);
    ok->setObjectName(QStringLiteral("id1"));
    // Enter presses Ok.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    resize(420, 260);
}

}  // namespace tarnel
