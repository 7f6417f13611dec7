/*
 * Feeds the reader's pieces to the sink, with counter as the number of the page's next line; each
 * way out either ends or aborts the document.
 */
#include "store/printpages.h"

#include <algorithm>

#include "store/printlinereader.h"

namespace tarnel {

int LinesPerPage(const TPageMetrics& m) {
    if (m.lineHeight <= 0 || m.pageHeight <= 0) return 0;
    // One line less because drawing starts a line height down: 13431 / 146 is 91, so 90 lines fit.
    return std::max(1, m.pageHeight / m.lineHeight - 1);
}

TPrintReport PrintPages(std::istream& text, IPageSink& sink, IPrintAbort* abort) {
    TPrintReport report;
    const TPageMetrics m = sink.Metrics();
    const int perPage = LinesPerPage(m);
    if (perPage == 0) {
        sink.AbortDocument();
        return report;
    }
    TPrintLineReader reader(text);
    TPrintLine line;
    int counter = 1;
    while (reader.Next(line)) {
        if (line.draw) sink.DrawLine(counter++ * m.lineHeight, line.text);
        // A form feed on a page without lines ends nothing, so two in a row end one page.
        if (counter <= perPage && !(line.formFeed && counter > 1)) continue;
        counter = 1;
        if (!sink.EndPage()) {
            sink.AbortDocument();
            return report;
        }
        ++report.pagesEnded;
        if (abort && !abort->Continue()) {
            sink.AbortDocument();
            report.outcome = PrintOutcome::Cancelled;
            return report;
        }
    }
    // To the reader a failed stream looks like the end of the text.
    if (text.bad()) {
        sink.AbortDocument();
        return report;
    }
    report.outcome = sink.EndDocument() ? PrintOutcome::Printed : PrintOutcome::Failed;
    return report;
}

}  // namespace tarnel
