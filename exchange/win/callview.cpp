/*
 * Passes the core's captions and text to the window while it exists.
 */
#include "exchange/win/callview.h"

namespace tarnel {

void TCallView::SetCaption(std::string_view caption) {
    caption_ = caption;
    if (window_) window_->ShowCaption(caption);
}

void TCallView::AppendText(std::string_view text) {
    if (window_) window_->AppendText(text);
}

void TCallView::Destroy() {
    if (TCallWindow* w = window_) {
        // Cleared before the call, so that a nested Destroy finds nothing to end.
        window_ = nullptr;
        w->Ended();
    }
}

}  // namespace tarnel
