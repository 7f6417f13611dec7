#include "exchange/win/callwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMdiArea>
#include <QVBoxLayout>

#include "app/win/bigedit.h"
#include "app/win/titlebarcache.h"
#include "cpp_all/win/transferwnd.h"
#include "exchange/terminalwindow.h"
#include "exchange/win/terminalpane.h"

namespace tarnel {

TCallWindow::TCallWindow(const QString& caption, TSource source, QWidget* parent)
    : TGrayWindow(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("MailTerminalWindow"));
    setWindowTitle(caption);
    setWindowIcon(QIcon(QStringLiteral(":/images/COMMPORT.png")));
    // The title is the transfer's count, set once a second while minimised: its icon's bar is
    // drawn again from a picture while the text the icon can show stays the same.
    setStyle(TTitleBarCache::Instance());
    auto* body = new QWidget(this);
    transfer_ = new TTransferWnd(body);
    pane_ = new TTerminalPane(body);
    pane_->SetTyped([this](uint8_t c) { Typed(c); });
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(transfer_);
    layout->addWidget(pane_, 1);
    setWidget(body);
    setFocusProxy(pane_);
    resize(440, 300);
}

TTerminalWindow* TCallWindow::Core() const {
    return ended_ || !source_ ? nullptr : source_();
}

void TCallWindow::ShowCaption(std::string_view caption) {
    const QString text = TextFromBytes(caption);
    TTerminalWindow* core = Core();
    if (transfer_->Update(core ? &core->Runner() : nullptr, text)) setWindowTitle(text);
}

void TCallWindow::AppendText(std::string_view text) {
    pane_->AppendText(text);
}

void TCallWindow::Typed(uint8_t c) {
    if (TTerminalWindow* core = Core()) core->TypeChar(c);
}

void TCallWindow::Ended() {
    if (ended_) return;
    ended_ = true;
    source_ = nullptr;
    transfer_->Update(nullptr, {});
    if (closing_) return;  // the user's close goes on
    close();
    // Out of the MDI area at once, so that a desktop saved before the window is deleted does not
    // list it. The close has usually taken it out already (a window deleted on close leaves its
    // area as it closes); asking again would only draw Qt's warning.
    QMdiArea* area = mdiArea();
    if (area && area->subWindowList().contains(this)) area->removeSubWindow(this);
}

void TCallWindow::closeEvent(QCloseEvent* e) {
    // The core's close writes modem.log and tells the call manager; it comes back as Ended.
    closing_ = true;
    const bool refused = [this] {
        TTerminalWindow* core = Core();
        return core && !core->Closed() && !core->CloseWindow();
    }();
    closing_ = false;
    if (refused) {
        QApplication::beep();
        e->ignore();
        return;
    }
    TGrayWindow::closeEvent(e);
}

}  // namespace tarnel
