/*
 * Turns a message box request in the program's own style bits into a QMessageBox and its answer
 * back into a MsgResult. ButtonsOf yields the pairs of Qt button and result for a style, and Show
 * uses that one table both to build the box and to translate the button pressed.
 */
#include "app/win/qtmessagebox.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/displaytext.h"

namespace tarnel {
namespace {

QString ToQString(std::string_view stored) {
    return QString::fromStdString(StoredTextToUtf8(stored));
}

// The icon is one value within the masked bits and not a set of flags, so it is compared whole. An
// unknown value gives no icon.
QMessageBox::Icon IconOf(unsigned style) {
    switch (style & MB::IconMask) {
        case MB::IconHand:
            return QMessageBox::Critical;
        case MB::IconQuestion:
            return QMessageBox::Question;
        case MB::IconExclamation:
            return QMessageBox::Warning;
        case MB::IconAsterisk:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

struct TButton {
    QMessageBox::StandardButton qt;
    MsgResult result;
};

// Order matters: Show makes the first pair the default button. An unknown button style falls back
// to a lone OK, so the result is never empty and front() is valid.
std::vector<TButton> ButtonsOf(unsigned style) {
    using B = QMessageBox;
    switch (style & MB::ButtonMask) {
        case MB::OkCancel:
            return {{B::Ok, MsgResult::Ok}, {B::Cancel, MsgResult::Cancel}};
        case MB::AbortRetryIgnore:
            return {{B::Abort, MsgResult::Abort},
                    {B::Retry, MsgResult::Retry},
                    {B::Ignore, MsgResult::Ignore}};
        case MB::YesNoCancel:
            return {
                {B::Yes, MsgResult::Yes}, {B::No, MsgResult::No}, {B::Cancel, MsgResult::Cancel}};
        case MB::YesNo:
            return {{B::Yes, MsgResult::Yes}, {B::No, MsgResult::No}};
        case MB::RetryCancel:
            return {{B::Retry, MsgResult::Retry}, {B::Cancel, MsgResult::Cancel}};
        default:
            return {{B::Ok, MsgResult::Ok}};
    }
}

}  // namespace

MsgResult TQtMessageBox::Show(std::string_view text, std::string_view caption, unsigned style) {
    // parent_ is a QPointer and turns null when its window is destroyed, so a box shown after that
    // falls back to the active window.
    QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
    QMessageBox box(IconOf(style), ToQString(caption), ToQString(text), QMessageBox::NoButton,
                    parent);
    std::vector<TButton> buttons = ButtonsOf(style);
    QMessageBox::StandardButtons all;
    for (const auto& b : buttons)
        all |= b.qt;
    box.setStandardButtons(all);
    box.setDefaultButton(buttons.front().qt);
    // With standard buttons, exec returns the value of the button pressed, which is looked up in
    // the same table.
    auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto& b : buttons)
        if (b.qt == pressed) return b.result;
    // Closed without a button (Escape, the window's close box): Cancel where there is one, else
    // the only or first answer.
    for (const auto& b : buttons)
        if (b.result == MsgResult::Cancel) return b.result;
    // Reached when the style has no Cancel: a lone OK box answers Ok, and a Yes/No box answers No.
    return buttons.size() == 1 ? buttons.front().result : MsgResult::No;
}

void TQtMessageBox::Beep(BeepKind kind) {
    if (kind != BeepKind::None) QApplication::beep();
}

}  // namespace tarnel
