/*
 * Draws lines of text on a printer through one painter that stays open for the whole job. Begin
 * must succeed first, as it opens the painter and sets the font and line height that Metrics and
 * DrawLine use.
 */
#include "store/win/printerpagesink.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPrinter>

#include <algorithm>
#include <cmath>

#include "store/printlinereader.h"

namespace tarnel {

TPrinterPageSink::TPrinterPageSink(QPrinter& printer) : printer_(printer) {}

TPrinterPageSink::~TPrinterPageSink() {
    // A sink that goes away in the middle of a job drops the job instead of sending it half done.
    if (painter_.isActive()) AbortDocument();
}

bool TPrinterPageSink::Begin() {
    if (!painter_.begin(&printer_)) return false;
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font_.setPointSizeF(kMaxFontPoints);
    QFontMetricsF wide(font_, &printer_);
    double columns = wide.horizontalAdvance(QLatin1Char('M')) * TPrintLineReader::kLineColumns;
    // Example: 127 columns of 10 pixels need 1270; on a width of 1000 the size becomes 10 * 1000 /
    // 1270 = 7.87, rounded down to 7.8 so that the line still fits.
    if (columns > printer_.width() && columns > 0)
        font_.setPointSizeF(std::floor(kMaxFontPoints * printer_.width() / columns * 10) / 10);
    painter_.setFont(font_);
    QFontMetrics m(font_, &printer_);
    ascent_ = m.ascent();
    lineHeight_ = m.lineSpacing();
    return true;
}

TPageMetrics TPrinterPageSink::Metrics() const {
    return {printer_.height(), lineHeight_};
}

void TPrinterPageSink::DrawLine(int y, std::string_view text) {
    // The painter places text by its baseline, while y is the top of the line, so the ascent is
    // added.
    painter_.drawText(QPoint(0, y + ascent_),
                      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

bool TPrinterPageSink::EndPage() {
    return printer_.newPage();
}

bool TPrinterPageSink::EndDocument() {
    // The painter must end first: that finishes the job, and only then does the printer state tell
    // how it went.
    return painter_.end() && printer_.printerState() != QPrinter::Error;
}

void TPrinterPageSink::AbortDocument() {
    printer_.abort();
    if (painter_.isActive()) painter_.end();
}

}  // namespace tarnel
