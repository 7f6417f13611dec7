/*
 * A plain-text editor that holds its text to `kLimit` and converts between CR LF outside and bare
 * LF inside. Text set by the program is cut at its end, while typed or pasted text is first
 * inserted by Qt and then trimmed by EnforceLimit. Write and Read carry the id and the read-only
 * flag, not the text.
 */
#include "app/win/bigedit.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/displaytext.h"

namespace tarnel {

QString TextFromBytes(std::string_view bytes) {
    // Most stored text is plain ASCII (every list line of a box), which needs no decoding.
    bool ascii = std::all_of(bytes.begin(), bytes.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return QString::fromStdString(StoredTextToUtf8(bytes));
}

TBigEdit::TBigEdit(QWidget* parent, int id) : QPlainTextEdit(parent), id_(id) {
    setObjectName(QStringLiteral("id%1").arg(id));
    setFrameShape(QFrame::Box);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TBigEdit::SetLetterText(std::string_view text) {
    QString s = TextFromBytes(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The limit applies after each CR LF has become one character, so LetterText can return more
    // bytes than `kLimit`.
    if (s.size() > kLimit) s.truncate(kLimit);
    setPlainText(s);
}

std::string TBigEdit::LetterText() const {
    QString s = toPlainText();
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return s.toUtf8().toStdString();
}

void TBigEdit::EnforceLimit() {
    // Qt counts a final paragraph separator even in an empty document, hence the - 1.
    int length = document()->characterCount() - 1;
    if (length <= kLimit) return;
    // Drop what went past the limit just before the cursor, where it was typed or pasted.
    QTextCursor c = textCursor();
    int excess = length - kLimit;
    int end = c.position();
    // Pasting 10 characters where 4 fit gives an excess of 6: the last 6 before the cursor go.
    int start = std::max(0, end - excess);
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    setTextCursor(c);
}

void TBigEdit::insertFromMimeData(const QMimeData* source) {
    QPlainTextEdit::insertFromMimeData(source);
    EnforceLimit();
}

void TBigEdit::keyPressEvent(QKeyEvent* e) {
    QPlainTextEdit::keyPressEvent(e);
    EnforceLimit();
}

void TBigEdit::Write(TPStreamOut& os) const {
    os.WriteWord(uint16_t(id_));
    os.WriteWord(isReadOnly() ? 1 : 0);
}

void TBigEdit::Read(TPStreamIn& is) {
    // The words must be read in the order Write stores them.
    id_ = is.ReadWord();
    setReadOnly(is.ReadWord() != 0);
    setObjectName(QStringLiteral("id%1").arg(id_));
}

}  // namespace tarnel
