// TCallView: the core's view of a call (IModemView) over its TCallWindow.
//
// The call manager owns the view; Qt's MDI area owns the window. The view keeps the caption as
// the core set it (a transfer saves it and puts it back), passes captions and text on while the
// window is there, and on Destroy, or when the view itself goes first, lets the window close.
//
// The frame makes one for each call:
//     auto* w = new TCallWindow(caption, [&exchange] { return exchange.CurrentWindow(); });
//     frame.AddChild(w, true);   // a call's window starts minimised
//     return std::make_unique<TCallView>(*w);
#pragma once

#include <QPointer>
#include <string>

#include "exchange/modemview.h"
#include "exchange/win/callwindow.h"

namespace tarnel {

class TCallView final : public IModemView {
  public:
    explicit TCallView(TCallWindow& window) : window_(&window) {}
    ~TCallView() override { Destroy(); }

    std::string Caption() const override { return caption_; }
    void SetCaption(std::string_view caption) override;
    void AppendText(std::string_view text) override;
    void Destroy() override;

    TCallWindow* Window() const { return window_; }

  private:
    QPointer<TCallWindow> window_;
    std::string caption_;
};

}  // namespace tarnel
