#include "app/win/bigedit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>

namespace tarnel {

QString TextFromBytes(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError()) return s;
    // Windows-1252: Latin-1 except 0x80-0x9F.
    static const char16_t k80[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (unsigned char c : bytes)
        out.append(c >= 0x80 && c < 0xA0 ? QChar(k80[c - 0x80]) : QChar(c));
    return out;
}

TBigEdit::TBigEdit(QWidget* parent, int id) : QPlainTextEdit(parent), id_(id) {
    setObjectName(QStringLiteral("id%1").arg(id));
    setFrameShape(QFrame::Box);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TBigEdit::SetLetterText(std::string_view text) {
    QString s = TextFromBytes(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (s.size() > kLimit) s.truncate(kLimit);
    setPlainText(s);
}

std::string TBigEdit::LetterText() const {
    QString s = toPlainText();
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return s.toUtf8().toStdString();
}

void TBigEdit::EnforceLimit() {
    int length = document()->characterCount() - 1;
    if (length <= kLimit) return;
    // Drop what went past the limit just before the cursor, where it was typed or pasted.
    QTextCursor c = textCursor();
    int excess = length - kLimit;
    int end = c.position();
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
    id_ = is.ReadWord();
    setReadOnly(is.ReadWord() != 0);
    setObjectName(QStringLiteral("id%1").arg(id_));
}

}  // namespace tarnel
