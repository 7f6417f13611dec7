// The help window: the bundled help pages (resources/help/) in a browser window.
//
// Keys name pages: the key in lower case with spaces as dashes ("Getting Started" is
// getting-started.html). A key without a page shows the contents. Quit closes the window.
// Help asked for while a modal dialog runs opens as a window of that dialog, so that the dialog
// does not block it.
#pragma once

#include <QPointer>
#include <QTextBrowser>

#include "app/win/helpsystem.h"

namespace tarnel {

class THelpWindow final : public IHelpSystem {
  public:
    THelpWindow() = default;
    ~THelpWindow() override;

    void Contents() override;
    void Key(const std::string& key) override;
    void HelpOnHelp() override;
    void Quit() override;

    // The page shown last ("" before any).
    QString Page() const { return page_; }
    QTextBrowser* Browser() const { return browser_; }
    static QString PageForKey(const std::string& key);

  private:
    void Show(const QString& page);

    QPointer<QTextBrowser> browser_;
    QString page_;
};

}  // namespace tarnel
