#include "app/win/helpwindow.h"

#include <QApplication>
#include <QFile>

#include "app/win/guiresources.h"

namespace tarnel {
namespace {

const QString kContents = QStringLiteral("index.html");
const QString kHelpOnHelp = QStringLiteral("how-to-use-help.html");

}  // namespace

THelpWindow::~THelpWindow() {
    delete browser_.data();
}

QString THelpWindow::PageForKey(const std::string& key) {
    EnsureGuiResources();
    QString page =
        QString::fromStdString(key).toLower().replace(QLatin1Char(' '), QLatin1Char('-')) +
        QStringLiteral(".html");
    if (page.contains(QLatin1Char('/')) || !QFile::exists(QStringLiteral(":/help/") + page))
        return kContents;
    return page;
}

void THelpWindow::Show(const QString& page) {
    EnsureGuiResources();
    if (!browser_) {
        browser_ = new QTextBrowser;
        browser_->setAttribute(Qt::WA_DeleteOnClose);
        browser_->setObjectName(QStringLiteral("HelpWindow"));
        browser_->setWindowTitle(QStringLiteral("Tarnel Mail Help"));
        browser_->setSearchPaths({QStringLiteral(":/help")});
        browser_->resize(520, 420);
    }
    // While a modal dialog runs every other window is blocked; the help window becomes a
    // window of the dialog's own, so that it can be read and clicked. It goes with the dialog,
    // whose closing quits the help anyway.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != browser_->parentWidget() && (modal || browser_->parentWidget())) {
        QRect place = browser_->geometry();
        bool shown = browser_->isVisible();
        browser_->setParent(modal, Qt::Window);
        if (shown) browser_->setGeometry(place);
    }
    page_ = page;
    browser_->setSource(QUrl(QStringLiteral("qrc:/help/") + page));
    browser_->show();
    browser_->raise();
}

void THelpWindow::Contents() {
    Show(kContents);
}
void THelpWindow::Key(const std::string& key) {
    Show(PageForKey(key));
}
void THelpWindow::HelpOnHelp() {
    Show(kHelpOnHelp);
}

void THelpWindow::Quit() {
    if (browser_) browser_->close();
}

}  // namespace tarnel
