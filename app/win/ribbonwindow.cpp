/*
 * A fixed-height bar of picture buttons that turns each click into a Command signal with the
 * button's id. Buttons come from a static table or from a stream, and both ways pass through
 * Adopt, which lists and connects them.
 */
#include "app/win/ribbonwindow.h"

#include <QApplication>

#include "app/win/ownerdrawbutton.h"

namespace tarnel {

TRibbonWindow::TRibbonWindow(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Ribbon"));
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::NoFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedHeight(kHeight + 1);
}

TRibbonWindow::TRibbonWindow(QWidget* parent, std::span<const TRibbonEntry> table)
    : TRibbonWindow(parent) {
    int x = 0;
    for (const TRibbonEntry& e : table) {
        // An entry without a base name ends the table, even if the span goes on.
        if (!e.base) break;
        auto* b = new TOwnerDrawButton(this, e.command, e.base);
        b->move(x, 0);
        if (e.startsDisabled) b->setEnabled(false);
        Adopt(b);
        // The gap follows the button: one 30 wide at x 0 with a gap of 4 puts the next at 34.
        x += e.gap + b->width();
    }
}

void TRibbonWindow::Adopt(TOwnerDrawButton* button) {
    buttons_.push_back(button);
    connect(button, &QAbstractButton::clicked, this,
            [this, button] { emit Command(button->Command()); });
}

// Returns the first button with that id, or null, which EnableCommand ignores.
TOwnerDrawButton* TRibbonWindow::Button(int command) const {
    for (TOwnerDrawButton* b : buttons_)
        if (b->Command() == command) return b;
    return nullptr;
}

void TRibbonWindow::EnableCommand(int command, bool on) {
    if (TOwnerDrawButton* b = Button(command)) b->Enable(on);
}

void TRibbonWindow::focusInEvent(QFocusEvent* e) {
    QApplication::beep();
    QFrame::focusInEvent(e);
}

void TRibbonWindow::Write(TPStreamOut& os) const {
    os.WriteWord(uint16_t(buttons_.size()));
    for (TOwnerDrawButton* b : buttons_)
        os.WritePointer(b);
}

// Adds to the buttons already present and stops early when the stream fails. Null entries are
// skipped.
void TRibbonWindow::Read(TPStreamIn& is) {
    uint16_t n = is.ReadWord();
    for (uint16_t i = 0; i < n && is.Good(); ++i) {
        std::unique_ptr<TOwnerDrawButton> b = is.ReadOwned<TOwnerDrawButton>();
        if (!b) continue;
        // The ribbon becomes the Qt parent, and so the owner, before the unique_ptr lets go.
        b->setParent(this);
        Adopt(b.release());
    }
}

}  // namespace tarnel
