// A page sink that writes a PDF file: the printer of `tarnel print --pdf`.
//
// The device is a 1200-dpi page of A4 or Letter paper whose printable area lies a quarter inch
// inside every edge, as on most printers. The font is the PDF standard font Courier at the size
// that fits 127 columns into the printable width (10 points at most); its text height is the font
// box (1.055 em) and its external leading brings the line to 1.2 em. Text is written in the
// Windows-1252 encoding of the standard fonts: a character outside it prints as "?".
//
// Pages are written to the file as they end; only the page in progress is held. The file is
// written beside the target under a temporary name and renamed over it when the document ends, so
// a cancelled or failed job leaves no file and an older file of that name stays as it was.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "store/pagesink.h"

namespace tarnel {

enum class PaperSize { A4, Letter };

class TPdfPageSink final : public IPageSink {
  public:
    static constexpr int kDpi = 1200;
    static constexpr double kMaxFontPoints = 10.0;

    TPdfPageSink(std::string path, PaperSize paper = PaperSize::A4);
    ~TPdfPageSink() override;
    TPdfPageSink(const TPdfPageSink&) = delete;
    TPdfPageSink& operator=(const TPdfPageSink&) = delete;

    // Starts the document in a temporary file beside the target; 0, or the errno.
    int Open();
    // The errno of the first write that failed (0 when none).
    int Error() const { return error_; }
    double FontPoints() const { return fontPoints_; }

    TPageMetrics Metrics() const override;
    void DrawLine(int y, std::string_view text) override;
    bool EndPage() override;
    bool EndDocument() override;
    void AbortDocument() override;

  private:
    void StartObject(size_t number);
    void Write(std::string_view bytes);
    void WritePage();

    std::string path_;
    std::string tempPath_;
    std::FILE* file_ = nullptr;
    double paperWidth_, paperHeight_;  // points
    double fontPoints_;
    std::vector<long> offsets_;  // by object number
    std::string page_;           // the content of the page in progress
    size_t pages_ = 0;
    long written_ = 0;
    int error_ = 0;
};

}  // namespace tarnel
