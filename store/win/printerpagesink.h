// The page device of the program: a QPainter on the chosen QPrinter (a printer, or a PDF file
// when the user chose to print to a file).
//
// The font is the system's fixed-pitch font at the size that fits 127 columns into the
// printable width, 10 points at most; the line height is its line spacing (text height and
// leading). Units are the printer's device pixels of the printable area.
#pragma once

#include <QFont>
#include <QPainter>

#include "store/pagesink.h"

class QPrinter;

namespace tarnel {

class TPrinterPageSink final : public IPageSink {
  public:
    static constexpr double kMaxFontPoints = 10.0;

    explicit TPrinterPageSink(QPrinter& printer);
    ~TPrinterPageSink() override;

    // Starts the document; false when the printer cannot start a job.
    bool Begin();

    TPageMetrics Metrics() const override;
    void DrawLine(int y, std::string_view text) override;
    bool EndPage() override;
    bool EndDocument() override;
    void AbortDocument() override;

  private:
    QPrinter& printer_;
    QPainter painter_;
    QFont font_;
    int ascent_ = 0;
    int lineHeight_ = 0;
};

}  // namespace tarnel
