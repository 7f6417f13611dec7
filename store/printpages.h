// The pages of a print job: the text laid out line by line on a page sink.
//
// Line height and page height come from the sink; a page holds (page height / line height) - 1
// lines, and its first line is drawn one line height below the top edge (line n of a page at
// y = n x line height). The text is read with TPrintLineReader. A page ends when its last line
// is drawn or at a form feed after at least one line; every page end asks `abort` whether to go
// on. After the last line the document is ended, which ends the page in progress too, even when it
// is empty (a text that fills its last page exactly is followed by an empty page).
//
// A cancel or a device failure stops at that page end, and the document is dropped, not ended.
#pragma once

#include <istream>

#include "store/pagesink.h"

namespace tarnel {

enum class PrintOutcome {
    Printed,
    Cancelled,
    Failed,  // the sink failed (or gave no usable metrics); the document was dropped
};

struct TPrintReport {
    PrintOutcome outcome = PrintOutcome::Failed;
    int pagesEnded = 0;  // pages ended before the document was (or was not) ended
};

// Lines per page for the metrics (at least 1); 0 when the metrics are not usable.
int LinesPerPage(const TPageMetrics& m);

TPrintReport PrintPages(std::istream& text, IPageSink& sink, IPrintAbort* abort);

}  // namespace tarnel
