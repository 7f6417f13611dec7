// Printing from the program: Print from a letter window and from a box with a selected letter,
// Printer Setup remembered for the run, Cancel between pages, and the messages when there is no
// printer or the job cannot start. The print dialog is driven through the frame's hook; pages go
// to PDF files read back with pdftotext. Leaves screenshots of the print dialog and of the Cancel
// dialog in the build tree (screenshots/printdialog.png, screenshots/abortdlg.png).
#include <QComboBox>
#include <QDir>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <filesystem>

#include "app/win/windowstreamables.h"
#include "postoffice/streamables.h"
#include "store/letterstreamables.h"
#include "store/win/abortdialog.h"
#include "store/win/inbox.h"
#include "store/win/letterwindow.h"
#include "store/win/printtext.h"
#include "support/maildesk.h"
#include "support/toolrun.h"

using namespace tarnel;
using test::TMailDesk;

namespace {

// The -layout option keeps words in their places across the line, so a heading and its value can
// be found as one string. If the tool fails, the text is empty and the searches in the tests fail.
std::string PdfText(const std::string& pdf) {
    return test::RunShell("pdftotext -layout '" + pdf + "' -").out;
}

// Skips the 6 characters of "Pages:", and atoi passes over the blanks that follow. Without that
// label, as when the PDF is missing, the result is -1, which no expected count equals.
int PdfPages(const std::string& pdf) {
    std::string info = test::RunShell("pdfinfo '" + pdf + "'").out;
    size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The numbers make each line distinct, so finding the last one shows that the text was printed to
// its end. Each line also carries a tab and a CR LF ending.
std::string Numbered(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i)
        text += "Line " + std::to_string(i) + "\tof the letter\r\n";
    return text;
}

// A mail desk with one service, one person and a temporary directory of its own. TMPDIR points
// there while the desk exists, so a print file left behind shows as an entry in it.
struct TPrintDesk : TMailDesk {
    // mkdtemp replaces the X's inside `tmp` itself, so the member holds the real directory name
    // from then on.
    TPrintDesk() : tmp(std::filesystem::temp_directory_path() / "tarnel-print-XXXXXX") {
        ::mkdtemp(tmp.data());
        ::setenv("TMPDIR", tmp.c_str(), 1);
        alpha = AddService("Alpha");
        AddPerson("Bob", "bob@a", alpha);
    }
    ~TPrintDesk() {
        // The error_code form of remove_all reports failure without throwing, as a destructor
        // requires.
        std::error_code ec;
        std::filesystem::remove_all(tmp, ec);
        ::unsetenv("TMPDIR");
    }
    std::unique_ptr<TLetter> Received(const std::string& subject, const std::string& text) {
        auto l = std::make_unique<TLetter>();
        l->SetStatus(LetterStatus::Received);
        l->SetEntry(TAddress::kSender, std::string("Bob"), std::string("Bob"), alpha, &book);
        l->SetSubject(subject);
        l->SetText(text);
        // A fixed date keeps the letter the same from run to run.
        l->SetDate(1700000000);
        return l;
    }
    TLetterWindow* OpenOnDesktop(const std::string& subject, const std::string& text) {
        auto l = Received(subject, text);
        // The plain pointer is taken before the letter is moved into the desktop, which owns it
        // from then on. The result is null if the letter's view is not a TLetterWindow, so callers
        // can check it.
        TLetter* p = l.get();
        desktop.Add(std::move(l));
        frame->OpenLetter(*p, false);
        Settle();
        return dynamic_cast<TLetterWindow*>(p->View());
    }
    // The print dialog answers OK with the output going to `pdf` (empty: as it is).
    void PrintTo(const std::string& pdf, int result = QDialog::Accepted) {
        // Both values are captured by copy, because the hook runs long after PrintTo has returned.
        // With an empty `pdf` the printer is left untouched, which lets a test see what an earlier
        // Printer Setup chose.
        frame->runPrintDialog = [pdf, result](QPrintDialog& d) {
            if (!pdf.empty()) {
                d.printer()->setOutputFormat(QPrinter::PdfFormat);
                d.printer()->setOutputFileName(QString::fromStdString(pdf));
            }
            return result;
        };
    }
    bool TempEmpty() const { return std::filesystem::is_empty(tmp); }

    std::string tmp;
    TInfoServ* alpha = nullptr;
};

}  // namespace

class PrintingTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        RegisterPostOfficeStreamables();
        RegisterLetterStreamables();
        RegisterWindowStreamables();
    }

    void printFromALetterWindow() {
        TPrintDesk d;
        d.Start();
        TLetterWindow* w =
            d.OpenOnDesktop("Figures", "Region\tQ1\tQ2\r\nNorth\t120\t135\r\n" + Numbered(200));
        QVERIFY(w);
        d.Activate(w);
        QVERIFY(d.frame->CommandShown(Cmd::Print));
        QVERIFY(d.frame->CommandShown(Cmd::PrinterSetup));
        const std::string pdf = d.dir.File("letter.pdf");
        d.PrintTo(pdf);
        d.frame->Command(Cmd::Print);
        QVERIFY(d.box.shown.empty());
        const std::string text = PdfText(pdf);
        QVERIFY2(text.find("From: Bob (bob@a)") != std::string::npos, text.c_str());
        QVERIFY(text.find("Via: Alpha") != std::string::npos);
        QVERIFY(text.find("Subject: Figures") != std::string::npos);
        QVERIFY(text.find("Line 200") != std::string::npos);
        // 207 lines at the size that fits 127 columns on the page: three pages.
        QCOMPARE(PdfPages(pdf), 3);
        QVERIFY2(d.TempEmpty(), "the print file was left behind");
        // Printing disables the frame and shows a Cancel dialog meanwhile. Both must be undone
        // afterwards, or the program would stay locked.
        QVERIFY(d.frame->isEnabled());
        QVERIFY(!d.frame->findChild<TAbortDialog*>());
        QDir().mkpath(TARNEL_BINARY_DIR "/screenshots");
        // Makes a small picture of page one for viewing. Its outcome is not checked.
        test::RunShell("pdftoppm -r 50 -f 1 -l 1 -png '" + pdf +
                       "' '" TARNEL_BINARY_DIR "/screenshots/printed'");
    }

    void printFromABoxWithTheSetupRemembered() {
        TPrintDesk d;
        {
            // The letter is filed before Start, and the block ends this TLetterFile first, so the
            // program's own In Box finds the letter on opening.
            TLetterFile inbox("In Box", d.dir.File("inbox.dat"), d.refs, nullptr);
            inbox.ReadAll();
            inbox.Add(d.Received("From the box", "Kept in the In Box\r\n"));
        }
        d.Start();
        TInBox* in = d.frame->InBox();
        d.Activate(in);
        QVERIFY(!d.frame->CommandShown(Cmd::Print));  // nothing selected
        in->Select(0);
        d.Settle();
        QVERIFY(d.frame->CommandShown(Cmd::Print));
        // Printer Setup chooses the PDF file; Print then answers its dialog as it comes.
        const std::string pdf = d.dir.File("box.pdf");
        d.PrintTo(pdf);
        d.frame->Command(Cmd::PrinterSetup);
        QVERIFY(!std::filesystem::exists(pdf));
        // Nothing is set on the printer this time, so the text can reach `pdf` just if the frame
        // kept the choice made in Printer Setup.
        d.PrintTo("");
        d.frame->Command(Cmd::Print);
        QVERIFY(PdfText(pdf).find("Kept in the In Box") != std::string::npos);
        QVERIFY(d.box.shown.empty());
        // A cancelled dialog prints nothing and says nothing.
        std::filesystem::remove(pdf);
        d.PrintTo("", QDialog::Rejected);
        d.frame->Command(Cmd::Print);
        QVERIFY(!std::filesystem::exists(pdf));
        QVERIFY(d.box.shown.empty());
        QVERIFY(d.TempEmpty());
    }

    void cancelStopsAtTheEndOfThePage() {
        TPrintDesk d;
        d.Start();
        // The first test gets 207 lines on three pages, which is 69 to 103 lines a page. At that
        // rate 3000 lines need about 30 to 44 pages, so a Cancel on the third is far from the end.
        TLetterWindow* w = d.OpenOnDesktop("Long", Numbered(3000));
        d.Activate(w);
        const std::string pdf = d.dir.File("long.pdf");
        d.PrintTo(pdf);
        int clickedAt = 0, lastPage = 0;
        bool shot = false;
        // Command(Cmd::Print) does not return until printing ends, so the click must come from
        // inside it. A timer with interval 0 fires whenever the printing code lets events run.
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* abort = d.frame->findChild<TAbortDialog*>(QStringLiteral("AbortDlg"));
            if (!abort || !abort->isVisible()) return;
            // The timer fires many times while the dialog is up. The flag makes the picture and
            // the PageEnded connection happen once.
            if (!shot) {
                shot = true;
                QObject::connect(abort, &TAbortDialog::PageEnded, [&](int p) { lastPage = p; });
                abort->grab().save(TARNEL_BINARY_DIR "/screenshots/abortdlg.png");
                QCOMPARE(abort->windowTitle(), QString("Tarnel Mail"));
                QVERIFY(!d.frame->isEnabled());
            }
            // A non-zero `clickedAt` also serves as the mark that Cancel was pressed, so it is
            // clicked once.
            if (abort->Pages() >= 3 && !clickedAt) {
                clickedAt = abort->Pages();
                abort->findChild<QPushButton*>(QStringLiteral("id2"))->click();
            }
        });
        poll.start();
        d.frame->Command(Cmd::Print);
        poll.stop();
        // Exactly 3 shows that events were handled between pages. Had several pages ended without
        // a pause, the first poll to see three or more could have recorded a higher count.
        QCOMPARE(clickedAt, 3);
        QCOMPARE(lastPage, clickedAt);  // no page ended after the Cancel
        QVERIFY(d.box.shown.empty());
        QVERIFY(d.frame->isEnabled());
        QVERIFY2(d.TempEmpty(), "the print file was left behind");
    }

    void noPrinterOrNoJob() {
        struct Case {
            const char* name;
            std::function<void(QPrinter&)> choose;
            const char* says;
        };
        const Case cases[] = {
            // No printer installed (as on this machine): the native output has no device.
            {"no-printer",
             [](QPrinter& p) {
                 p.setOutputFormat(QPrinter::NativeFormat);
                 p.setPrinterName(QString());
             },
             kCannotPrint},
            {"printer-that-is-gone",
             [](QPrinter& p) {
                 p.setOutputFormat(QPrinter::NativeFormat);
                 p.setPrinterName(QStringLiteral("no-such-printer"));
             },
             kCannotPrint},
            {"pdf-in-a-missing-folder",
             [](QPrinter& p) {
                 p.setOutputFormat(QPrinter::PdfFormat);
                 p.setOutputFileName(QStringLiteral("/nonexistent-folder/x.pdf"));
             },
             kCannotStartJob},
        };
        // A fresh desk for each case keeps messages and printer choices from one case out of the
        // next.
        for (const Case& c : cases) {
            TPrintDesk d;
            d.Start();
            d.Activate(d.OpenOnDesktop("S", "text\r\n"));
            // The dialog answers OK even with an unusable printer, so the failure has to be
            // noticed when the job is started.
            d.frame->runPrintDialog = [&](QPrintDialog& dialog) {
                c.choose(*dialog.printer());
                return int(QDialog::Accepted);
            };
            d.frame->Command(Cmd::Print);
            QVERIFY2(d.box.shown.size() == 1, c.name);
            QVERIFY2(d.box.shown[0].text == c.says, d.box.shown[0].text.c_str());
            QCOMPARE(d.box.shown[0].caption, std::string("Error"));
            QCOMPARE(d.box.shown[0].style, MB::IconStop);
            QVERIFY(d.frame->isEnabled());
            QVERIFY(d.TempEmpty());
        }
    }

    void printDialogOffersAPdfFile() {
        TPrintDesk d;
        d.Start();
        // Starts false, so the test also fails if Printer Setup never runs the hook.
        bool offered = false;
        d.frame->runPrintDialog = [&](QPrintDialog& dialog) {
            // The hook takes the place of running the dialog, so it must show the dialog itself
            // and wait for its layout before searching and grabbing it.
            dialog.show();
            QTest::qWait(50);
            for (QComboBox* combo : dialog.findChildren<QComboBox*>())
                offered = offered || combo->findText(QStringLiteral("Print to File (PDF)")) >= 0;
            dialog.grab().save(TARNEL_BINARY_DIR "/screenshots/printdialog.png");
            // Rejected ends the command without taking over any setup.
            return int(QDialog::Rejected);
        };
        d.frame->Command(Cmd::PrinterSetup);
        QVERIFY(offered);
    }
};

QTEST_MAIN(PrintingTest)
#include "printing_test.moc"
