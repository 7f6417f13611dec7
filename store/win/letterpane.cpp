/*
 * Shows a letter's text in a fixed font and turns it back into bytes, with bare LF line ends
 * inside the control and CR LF outside. The wrap width depends on both the font and the column
 * count, so it is worked out again when the column changes. Typing and pasting go through the base
 * class first and are then cut back to the limit.
 */
#include "store/win/letterpane.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTextCursor>
#include <cmath>

#include "app/win/bigedit.h"

namespace tarnel {

TLetterPane::TLetterPane(QWidget* parent, int wrapColumn)
    : QTextEdit(parent), wrapColumn_(wrapColumn < 1 ? 1 : wrapColumn) {
    setObjectName(QStringLiteral("id%1").arg(kId));
    setAcceptRichText(false);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A fixed column count would cut words anywhere; a fixed width of that many characters of
    // the fixed font wraps at words, as the soft breaks of a commit do.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    ApplyWrapWidth();
    setTabStopDistance(QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')) * 8);
    setFrameShape(QFrame::Box);
}

void TLetterPane::SetWrapColumn(int column) {
    wrapColumn_ = column < 1 ? 1 : column;
    ApplyWrapWidth();
}

void TLetterPane::ApplyWrapWidth() {
    qreal advance = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('x'));
    // The document's margins come out of the wrap width.
    qreal margins = 2 * document()->documentMargin();
    // With 8-pixel characters, 75 columns and a document margin of 4 the width is 75 * 8 + 8 + 1 =
    // 609.
    setLineWrapColumnOrWidth(int(std::ceil(advance * wrapColumn_ + margins)) + 1);
}

void TLetterPane::SetLetterText(std::string_view text) {
    QString s = TextFromBytes(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (s.size() > kLimit) s.truncate(kLimit);
    setPlainText(s);
    moveCursor(QTextCursor::Start);
}

std::string TLetterPane::LetterText() const {
    QString s = toPlainText();
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return s.toUtf8().toStdString();
}

// The surplus is taken from just before the caret, where the insertion ended: 59990 characters
// plus a paste of 30 lose the last 20 pasted, and the text after the caret stays.
void TLetterPane::EnforceLimit() {
    // characterCount includes the final paragraph separator, hence the minus one.
    int length = document()->characterCount() - 1;
    if (length <= kLimit) return;
    QTextCursor c = textCursor();
    int end = c.position();
    c.setPosition(std::max(0, end - (length - kLimit)));
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    setTextCursor(c);
}

void TLetterPane::insertFromMimeData(const QMimeData* source) {
    QTextEdit::insertFromMimeData(source);
    EnforceLimit();
}

void TLetterPane::keyPressEvent(QKeyEvent* e) {
    QTextEdit::keyPressEvent(e);
    EnforceLimit();
}

}  // namespace tarnel
