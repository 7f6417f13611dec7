// TCallWindow: the MDI child of one call ("Dialing %s"), the screen side of the core's script
// window.
//
// The core's TScriptWindow (a TTerminalWindow) owns the line and the script; this window shows
// its caption, its terminal pane (TTerminalPane, 440 by 300 to start with) and, while a file
// moves, the transfer strip (TTransferWnd) above the pane. It finds its core window through the
// Source callback, asked afresh each time (the call manager makes the view before the window),
// and forgets it once the core has closed the call (Ended). Keys typed into the pane go to the
// core's TypeChar, which sends them only while online. Minimised it shows as the "COMMPORT" icon.
// The user's close goes to the core's close check, which refuses while the script runs or a
// transfer moves (the window stays); the core's own close (Ended) closes it for good.
//
// TCallView is the core's handle on it (IModemView).
#pragma once

#include <QString>
#include <functional>
#include <string_view>

#include "app/win/graywindow.h"

namespace tarnel {

class TTerminalPane;
class TTerminalWindow;
class TTransferWnd;

class TCallWindow final : public TGrayWindow {
    Q_OBJECT
  public:
    using TSource = std::function<TTerminalWindow*()>;

    TCallWindow(const QString& caption, TSource source, QWidget* parent = nullptr);

    // From the core (through TCallView).
    void ShowCaption(std::string_view caption);
    void AppendText(std::string_view text);
    // The core's call has closed (or its view is going): the window closes and asks the core
    // nothing more.
    void Ended();

    TTerminalPane* Pane() const { return pane_; }
    TTransferWnd* Transfer() const { return transfer_; }

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    TTerminalWindow* Core() const;
    void Typed(uint8_t c);

    TSource source_;
    bool ended_ = false;
    bool closing_ = false;  // in the user's close
    TTerminalPane* pane_;
    TTransferWnd* transfer_;
};

}  // namespace tarnel
