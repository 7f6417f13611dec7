/*
 * Takes a print job from the dialog to its last page. PrintText passes three gates in order, an
 * accepted dialog, a usable device and a started job, and leaves at the first that fails. After
 * that PrintPages moves the text into the sink, with the abort dialog at hand for a cancel, while
 * the owner window is disabled.
 */
#include "store/win/printtext.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/messagebox.h"
#include "store/win/abortdialog.h"
#include "store/win/printerpagesink.h"

namespace tarnel {
namespace {

constexpr const char* kDefaultCaption = "Error";
constexpr const char* kDocumentName = "Tarnel Mail";

int RunDialog(QPrinter& printer, QWidget* owner, const QString& title,
              const TPrintDialogRunner& runDialog) {
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(title);
    // One copy of the whole letter: no page numbers, no selection.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // An empty runner tests as false, so the dialog then runs by its own exec.
    return runDialog ? runDialog(dialog) : dialog.exec();
}

// Whether the printer names a device: a PDF file, or a printer the print system knows.
bool HasDevice(const QPrinter& printer) {
    if (!printer.isValid()) return false;
    // A PDF job has no printer name to look up; what it needs is an output file name.
    if (printer.outputFormat() == QPrinter::PdfFormat) return !printer.outputFileName().isEmpty();
    return QPrinterInfo::availablePrinterNames().contains(printer.printerName());
}

void ShowError(IMessageBox& box, const char* text) {
    box.Beep(BeepFor(MB::IconStop));
    box.Show(text, kDefaultCaption, MB::IconStop);
}

// Qt keeps override cursors on a stack, so each one set must be restored exactly once. The flag
// allows an early Restore, and the destructor then does nothing; on a path without one, the
// destructor restores.
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { Restore(); }
    void Restore() {
        if (on_) QApplication::restoreOverrideCursor();
        on_ = false;
    }
    bool on_ = true;
};

}  // namespace

bool PrintText(std::istream& text, QPrinter& printer, QWidget* owner, IMessageBox& box,
               const TPrintDialogRunner& runDialog) {
    printer.setDocName(QString::fromLatin1(kDocumentName));
    if (RunDialog(printer, owner, QObject::tr("Print"), runDialog) != QDialog::Accepted)
        return false;
    TWaitCursor wait;
    if (!HasDevice(printer)) {
        // The normal cursor comes back before the error box, which would otherwise stand under the
        // wait cursor until it is closed.
        wait.Restore();
        ShowError(box, kCannotPrint);
        return false;
    }
    // Made before the abort dialog, the sink is destroyed after it; a job still open by then is
    // dropped by the sink's destructor.
    TPrinterPageSink sink(printer);
    if (!sink.Begin()) {
        wait.Restore();
        ShowError(box, kCannotStartJob);
        return false;
    }
    TAbortDialog abort(owner);
    abort.show();
    if (owner) owner->setEnabled(false);
    // Disabling the owner disables the windows it owns too; the Cancel dialog stays usable.
    abort.setEnabled(true);
    wait.Restore();
    TPrintReport report = PrintPages(text, sink, &abort);
    // The owner is enabled before the abort dialog hides, so that it can take the focus back; a
    // disabled window cannot.
    if (owner) owner->setEnabled(true);
    abort.hide();
    // Only Failed counts as an error here; a cancel by the user falls through to true without a
    // message.
    if (report.outcome == PrintOutcome::Failed) {
        ShowError(box, kCannotPrint);
        return false;
    }
    return true;
}

void PrinterSetup(QPrinter& printer, QWidget* owner, const TPrintDialogRunner& runDialog) {
    // The dialog's result is not needed: an accepted choice is already stored in the printer
    // object.
    RunDialog(printer, owner, QObject::tr("Printer Setup"), runDialog);
}

}  // namespace tarnel
