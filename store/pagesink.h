// Where printed pages go, and how a print job asks whether to go on.
//
// The pagination of a letter (store/printpages.h) is the same on every device; a page sink is the
// device: a printer through the program's print support, or a PDF file written by the core
// (store/pdfpagesink.h). Units are the device's own (pixels of the printable area); the sink
// chooses its font and tells the line height, which is the text height plus the font's external
// leading. y is the top of a line's text cell, measured from the top of the printable area; every
// line starts at its left edge.
#pragma once

#include <string_view>

namespace tarnel {

struct TPageMetrics {
    int pageHeight = 0;  // of the printable area
    int lineHeight = 0;  // text height + external leading
};

class IPageSink {
  public:
    virtual ~IPageSink() = default;
    virtual TPageMetrics Metrics() const = 0;
    // One line of UTF-8 text, at most 127 characters, no control characters.
    virtual void DrawLine(int y, std::string_view text) = 0;
    // Ends the current page and starts the next; false when the device failed.
    virtual bool EndPage() = 0;
    // Ends the last page's document; false when the device failed (nothing was printed then).
    virtual bool EndDocument() = 0;
    // Drops the document after a cancel or a failure: it is not ended.
    virtual void AbortDocument() = 0;
};

// Called at every page end, as a spooler calls its abort procedure: keeps the owner's windows
// alive and answers whether the job goes on (false once the user cancelled).
class IPrintAbort {
  public:
    virtual ~IPrintAbort() = default;
    virtual bool Continue() = 0;
};

}  // namespace tarnel
