// IModemView: what the call's window shows, as the core's modem, terminal and script windows see
// it. The program implements it with an MDI child and its terminal pane; `tarnel fetch` with a
// line on standard error per caption; tests with a recorder. The core object stays owned by the
// call manager: Destroy only takes the window off the screen.
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

class IModemView {
  public:
    virtual ~IModemView() = default;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(std::string_view caption) = 0;
    // Appends converted text at the end of the terminal pane.
    virtual void AppendText(std::string_view text) = 0;
    // The window has closed.
    virtual void Destroy() = 0;
};

// A view that shows nothing but keeps the caption (unattended runs without a window).
class TNullModemView final : public IModemView {
  public:
    std::string Caption() const override { return caption_; }
    void SetCaption(std::string_view caption) override { caption_ = caption; }
    void AppendText(std::string_view) override {}
    void Destroy() override {}

  private:
    std::string caption_;
};

}  // namespace tarnel
