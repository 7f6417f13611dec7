// Printing a text on the printer kept by the frame for the whole run.
//
// PrintText shows the print dialog on `printer` (the frame's printer setup record: the choice of
// printer, or of a PDF file, stays in it for the next job), starts a job named "Tarnel Mail",
// shows the Cancel dialog, disables `owner` and prints the text page by page
// (store/printpages.h) on the printer. A cancelled dialog shows nothing. "Cannot print letter"
// when the dialog leaves no usable printer or the printer fails while pages go out, "Unable to
// start print job" when the job cannot start; both as error boxes with the default caption.
// A Cancel stops at the end of the current page and drops the job.
//
// PrinterSetup shows the same dialog in its setup form: only the printer and its settings are
// chosen, nothing is printed.
//
// `runDialog`, when given, runs the dialog instead of exec() (tests); it answers the dialog's
// result.
#pragma once

#include <functional>
#include <istream>

#include "store/printpages.h"

class QPrintDialog;
class QPrinter;
class QWidget;

namespace tarnel {

class IMessageBox;

using TPrintDialogRunner = std::function<int(QPrintDialog&)>;

inline constexpr const char* kCannotPrint = "Cannot print letter";
inline constexpr const char* kCannotStartJob = "Unable to start print job";

// Answers whether the job ran (printed, or cancelled by the user with pages already ended);
// false when nothing was printed.
bool PrintText(std::istream& text, QPrinter& printer, QWidget* owner, IMessageBox& box,
               const TPrintDialogRunner& runDialog = {});

void PrinterSetup(QPrinter& printer, QWidget* owner, const TPrintDialogRunner& runDialog = {});

}  // namespace tarnel
