/*
 * Acts as a read-only text view that passes typing on. AppendText adds received text at the end
 * and trims the front, while keyPressEvent turns keys into bytes for the callback and never
 * changes the document.
 */
#include "exchange/win/terminalpane.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "exchange/terminalwindow.h"

namespace tarnel {
namespace {

// Cutting the front of a document costs a layout pass: it is done in steps of this many
// characters rather than on every append.
constexpr int kCutSlack = 1024;

}  // namespace

TTerminalPane::TTerminalPane(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("id%1").arg(kId));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TTerminalPane::AppendText(std::string_view text) {
    QString shown;
    shown.reserve(int(text.size()));
    // The line feed alone starts a new line in the document, so carriage returns are dropped.
    for (char c : text)
        if (c != '\r') shown += QLatin1Char(c);  // the converted text is ASCII
    if (shown.isEmpty()) return;
    QScrollBar* bar = verticalScrollBar();
    // Read before the insertion, which can raise the maximum and make a view at the bottom look
    // scrolled back.
    const bool follow = bar->value() >= bar->maximum();
    // A cursor of its own leaves the user's selection and position alone.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown);
    const int excess = document()->characterCount() - int(TTerminalWindow::kPaneMax);
    // An excess of 1024 is left standing; at 1025 all 1025 are cut, bringing the count back to
    // kPaneMax.
    if (excess > kCutSlack) {
        QTextCursor front(document());
        front.setPosition(excess, QTextCursor::KeepAnchor);
        front.removeSelectedText();
    }
    if (follow) bar->setValue(bar->maximum());
}

void TTerminalPane::keyPressEvent(QKeyEvent* e) {
    int byte = -1;
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            byte = '\r';
            break;
        case Qt::Key_Backspace:
            byte = 8;
            break;
        case Qt::Key_Tab:
            byte = '\t';
            break;
        case Qt::Key_Escape:
            byte = 27;
            break;
        default: {
            const QString t = e->text();
            // Ctrl-D arrives as the text 0x04 and is sent as byte 4. Keys with no text, or a
            // character above 255, stay at -1 and go to the base class.
            if (t.size() == 1 && t[0].unicode() < 256) byte = t[0].unicode();
        }
    }
    if (byte < 0) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    if (typed_) typed_(uint8_t(byte));
    e->accept();
}

}  // namespace tarnel
