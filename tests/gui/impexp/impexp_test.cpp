// Import, export, backup and restore from the File menu, driven offscreen: the file dialogs are
// answered through the frame's dialog runner, the backup, restore and error log dialogs are shown
// and photographed (build/screenshots/impexp-*.png) and then driven by their controls.
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <deque>
#include <filesystem>

#include "app/commandids.h"
#include "app/win/errorlogdialog.h"
#include "app/win/windowstreamables.h"
#include "postoffice/streamables.h"
#include "postoffice/win/addresswin.h"
#include "store/backupreader.h"
#include "store/letterstreamables.h"
#include "store/win/backupdialog.h"
#include "store/win/folderbox.h"
#include "store/win/inbox.h"
#include "store/win/letterwindow.h"
#include "store/win/restoredialog.h"
#include "support/maildesk.h"

namespace tarnel {
namespace {

using test::TMailDesk;

// Runs the File menu's import, export, backup and restore commands through the frame and checks
// the files, messages and windows they leave. A test queues one Step for each dialog it expects;
// the frame's runDialog hook hands every dialog to the next Step, whose return value stands as the
// dialog's result. A dialog that finds the queue empty is rejected and sets `unexpected`, which a
// test checks after its commands. Message boxes are answered separately, from box.answers, and
// recorded in box.shown.
constexpr uint32_t k3Mar1994 = 762696000;
// Seconds since 1970: these are 3 March 1994 12:00 UTC and 9 May 1995 06:00 UTC. The dialogs show
// them month first, as 03/03/1994 and 05/09/1995.
constexpr uint32_t k9May1995 = 799999200;

using Step = std::function<int(QDialog&)>;

// Answers the file dialog with `path` (and the Append box).
Step PickFile(const std::string& path, bool append = false) {
    // The path is captured by value because the Step runs later, when the caller's temporary
    // string is gone.
    return [path, append](QDialog& d) {
        auto* fd = qobject_cast<QFileDialog*>(&d);
        // Any other kind of dialog is turned down, so the command ends as if cancelled and the
        // test's later checks fail.
        if (!fd) return int(QDialog::Rejected);
        fd->selectFile(QString::fromStdString(path));
        // The box is looked up by object name and skipped where a file dialog has none. Where it
        // exists it is set both ways, so its default does not matter.
        if (auto* box = fd->findChild<QCheckBox*>(QStringLiteral("Append")))
            box->setChecked(append);
        return int(QDialog::Accepted);
    };
}

Step Cancel() {
    return [](QDialog&) { return int(QDialog::Rejected); };
}

// A failing QVERIFY returns from this helper only; the test is marked as failed but its caller
// runs on. The widget stays visible afterwards, so a Step can go on to click its buttons.
void Photograph(QWidget& w, const char* name) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QDir().mkpath(TARNEL_BINARY_DIR "/screenshots");
    QVERIFY(w.grab().save(QString(TARNEL_BINARY_DIR "/screenshots/impexp-") + name + ".png"));
}

void Click(QWidget& d, const char* id) {
    auto* b = d.findChild<QPushButton*>(QString::fromLatin1(id));
    // Guards the call below against a null button; as in Photograph, it leaves only this helper.
    QVERIFY(b);
    b->click();
}

struct TImpExpDesk : TMailDesk {
    TImpExpDesk() {
        // Set for the whole process before any letter is dated, so that the calendar dates in
        // dialogs match the constants on a machine in any time zone.
        setenv("TZ", "UTC", 1);
        alpha = AddService("Alpha");
        AddPerson("Bob", "bob@a", alpha);
    }
    // Needs a frame, so Start comes first. Steps left over from an earlier Run are dropped, but
    // `unexpected` is not reset: once set, it stays set for the life of the desk.
    void Run(std::deque<Step> s) {
        steps = std::move(s);
        frame->runDialog = [this](QDialog& d) {
            if (steps.empty()) {
                unexpected = true;
                return int(QDialog::Rejected);
            }
            // The step is copied and taken off the queue before it runs, because it may open
            // another dialog itself. Browse in the backup dialog does so: its file dialog comes
            // back into this function and must find the next step, not the running one.
            Step step = steps.front();
            steps.pop_front();
            return step(d);
        };
    }
    std::unique_ptr<TLetter> Received(uint32_t date, const std::string& subject) {
        auto l = std::make_unique<TLetter>();
        l->SetStatus(LetterStatus::Received);
        l->SetEntry(TAddress::kSender, std::string("Bob"), std::string("bob@a"), alpha, &book);
        l->SetSubject(subject);
        l->SetText("Text of " + subject + "\r\n");
        l->SetDate(date);
        return l;
    }
    void AddTo(const std::string& folder, uint32_t date, const std::string& subject) {
        auto l = Received(date, subject);
        // The folder must exist already, as the result of the lookup is dereferenced unchecked.
        core.AddLetter(*core.FolderNamed(folder), l);
    }
    // Gathers every message since box.shown was last cleared, so a test that goes on to another
    // case either clears it or lists the earlier texts again.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& s : box.shown)
            out.push_back(s.text);
        return out;
    }

    TInfoServ* alpha = nullptr;
    std::deque<Step> steps;
    bool unexpected = false;
};

class ImpExpTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        RegisterPostOfficeStreamables();
        RegisterLetterStreamables();
        RegisterWindowStreamables();
    }

    void commandsAreLive() {
        TImpExpDesk d;
        d.Start();
        for (int c : {Cmd::ImportLetter, Cmd::ImportAddressBook, Cmd::ExportAddressBook,
                      Cmd::Backup, Cmd::Restore})
            QVERIFY2(d.frame->CommandShown(c), qPrintable(QString::number(c)));
    }

    void importLetterCutsALongText() {
        TImpExpDesk d;
        d.Start();
        d.dir.Write("long.txt", std::string(70000, 'x'));
        d.Run({PickFile(d.dir.File("long.txt"))});
        d.frame->Command(Cmd::ImportLetter);
        QCOMPARE(d.Texts(),
                 std::vector<std::string>{
                     "File is too long, only the first 60000 characters were imported."});
        QCOMPARE(d.desktop.Count(), size_t(1));
        TLetter* l = d.desktop.LetterAtPosition(0);
        // The lower bound shows that the text was cut and not dropped; the upper one allows two
        // characters beyond kMaxText.
        QVERIFY(l->Text().size() <= TLetter::kMaxText + 2 && l->Text().size() > 59000);
        QVERIFY(dynamic_cast<TLetterWindow*>(l->View()));
        // Cancel imports nothing.
        d.Run({Cancel()});
        d.frame->Command(Cmd::ImportLetter);
        QCOMPARE(d.desktop.Count(), size_t(1));
        QVERIFY(!d.unexpected);
    }

    void exportLetterAppendsOrAsksBeforeOverwriting() {
        TImpExpDesk d;
        {
            // The letter is put into the file before Start, so the frame finds it when it opens
            // the In Box. The inner scope ends this file object before the frame opens the same
            // file.
            TLetterFile inbox("In Box", d.dir.File("inbox.dat"), d.refs, nullptr);
            inbox.ReadAll();
            inbox.Add(d.Received(k3Mar1994, "Spring"));
        }
        d.Start();
        TInBox* in = d.frame->InBox();
        d.Activate(in);
        in->Select(0);
        d.Settle();
        QVERIFY(d.frame->CommandShown(Cmd::ExportLetter));
        const std::string out = d.dir.File("letter.txt");
        d.dir.Write("letter.txt", "before\r\n");
        // Append: after what is there, no question.
        d.Run({PickFile(out, true)});
        d.frame->Command(Cmd::ExportLetter);
        std::string text = d.dir.Read("letter.txt");
        // "before" and its line end make 8 characters, so the old content still leads the file.
        QCOMPARE(text.substr(0, 8), std::string("before\r\n"));
        QVERIFY(text.find("From: Bob (bob@a)\r\nVia: Alpha\r\nSubject: Spring\r\n\r\n"
                          "Text of Spring\r\n") != std::string::npos);
        QVERIFY(d.box.shown.empty());
        // Not Append: asked; No keeps the file, Yes replaces it.
        d.box.answers = {MsgResult::No};
        d.Run({PickFile(out)});
        d.frame->Command(Cmd::ExportLetter);
        QCOMPARE(d.Texts(), std::vector<std::string>{"File Exists: Overwrite?"});
        // `text` holds the file as it was after the append, so equality means that the refused
        // export wrote nothing.
        QCOMPARE(d.dir.Read("letter.txt"), text);
        d.box.answers = {MsgResult::Yes};
        d.Run({PickFile(out)});
        d.frame->Command(Cmd::ExportLetter);
        // The file began with "before" until now; a start of "Date: " shows it was replaced and
        // not extended.
        QCOMPARE(d.dir.Read("letter.txt").substr(0, 6), std::string("Date: "));
        // A place that cannot be written: the message, nothing made.
        d.box.shown.clear();
        // The directory "missing" is not there, so the file cannot be created.
        d.Run({PickFile(d.dir.File("missing/letter.txt"))});
        d.frame->Command(Cmd::ExportLetter);
        QCOMPARE(d.Texts(), std::vector<std::string>{"Error writing exported letter."});
        QVERIFY(!d.unexpected);
    }

    void addressBookRoundTripAndTheErrorLog() {
        TImpExpDesk d;
        d.Start();
        const std::string file = d.dir.File("addrbook.txt");
        d.Run({PickFile(file)});
        d.frame->Command(Cmd::ExportAddressBook);
        QCOMPARE(d.dir.Read("addrbook.txt"), std::string("Bob\tbob@a\tAlpha\r\n"));

        d.dir.Write("in.txt",
                    "Bob\tbob@a\tAlpha\r\nCy\tcy@a\tAlpha\r\n\r\nbad\r\n"
                    "Dee\td@a\tNowhere\r\n");
        QStringList logged;
        d.Run({PickFile(d.dir.File("in.txt")), [&](QDialog& dlg) {
                   auto* log = qobject_cast<TErrorLogDialog*>(&dlg);
                   if (!log) return int(QDialog::Rejected);
                   logged = test::Lines(log->findChild<QListWidget*>(QStringLiteral("id101")));
                   Photograph(dlg, "errorlog");
                   return int(QDialog::Accepted);
               }});
        d.frame->Command(Cmd::ImportAddressBook);
        QCOMPARE(logged,
                 QStringList({"Info: line 1: Entry for 'Bob' already exists",
                              "Error: line 4: unknown format, skipping line",
                              "Warning: line 5: No such Mail Service 'Nowhere', skipping line"}));
        QVERIFY(d.book.FindByName("Cy"));
        // Added as New adds: listed in the address book window and saved.
        QVERIFY(test::Lines(d.frame->AddressWindow()->List()).contains("Cy [Alpha]"));
        TIdxCollTPerson saved;
        // Reads the file into a fresh collection, so the check rests on what was saved and not on
        // the book in memory.
        LoadAddressBook(saved, d.dir.File("addrbook.dat"), &d.postOffice, nullptr);
        QVERIFY(saved.FindByName("Cy"));
        QVERIFY(!d.unexpected);
    }

    void backupDialogChecksDatesAndTheFile() {
        TImpExpDesk d;
        d.Start();
        // Without folders there is nothing to back up.
        d.frame->Command(Cmd::Backup);
        // No steps are queued yet, as the command stops at this message without opening a dialog.
        QCOMPARE(d.Texts(), std::vector<std::string>{"Cannot backup an empty desktop."});
        d.box.shown.clear();
        QVERIFY(d.frame->CreateFolder("Old mail"));
        QVERIFY(d.frame->CreateFolder("Trips"));
        d.AddTo("Old mail", k3Mar1994, "Spring");
        d.AddTo("Old mail", k9May1995, "Summer");
        // An hour later than "Summer" and in the folder that is not selected. Were Trips backed up
        // too, the header's latest date below would be 3600 seconds higher.
        d.AddTo("Trips", k9May1995 + 3600, "Away");
        const std::string mmb = d.dir.File("old.mmb");
        // An existing file of that name is what brings up the overwrite question.
        d.dir.Write("old.mmb", "an older file");

        QString name, start, rewritten;
        QStringList folders;
        bool allSet = false;
        d.Run({[&](QDialog& dlg) {
            auto* b = qobject_cast<TBackupDialog*>(&dlg);
            if (!b) return int(QDialog::Rejected);
            name = b->objectName();
            auto* list = b->findChild<QListWidget*>(QStringLiteral("id101"));
            folders = test::Lines(list);
            allSet = b->findChild<QRadioButton*>(QStringLiteral("id103"))->isChecked();
            start = b->findChild<QLineEdit*>(QStringLiteral("id107"))->text();
            list->item(0)->setSelected(true);
            b->findChild<QLineEdit*>(QStringLiteral("id110"))->setText(QString::fromStdString(mmb));
            Photograph(dlg, "backup");
            // A month 13 is refused and the dialog stays.
            b->findChild<QRadioButton*>(QStringLiteral("id105"))->setChecked(true);
            // The end date is valid, so the month alone causes the refusal.
            b->findChild<QLineEdit*>(QStringLiteral("id107"))->setText("13/1/1994");
            // The end day itself counts: "Summer" is dated 06:00 on 9 May and must be in the
            // backup.
            b->findChild<QLineEdit*>(QStringLiteral("id108"))->setText("5/9/1995");
            Click(dlg, "id1");
            // A result of 0 means the dialog has not been accepted. If it was accepted too early
            // the step stops here, and the checks after the command fail.
            if (dlg.result() != 0) return dlg.result();
            // A whole range; the file exists: No keeps the dialog, Yes goes on.
            b->findChild<QLineEdit*>(QStringLiteral("id107"))->setText("3/3/1994");
            d.box.answers = {MsgResult::No};
            Click(dlg, "id1");
            if (dlg.result() != 0) return dlg.result();
            d.box.answers = {MsgResult::Yes};
            Click(dlg, "id1");
            // The dialog writes the accepted date back with two-digit month and day: 3/3/1994
            // becomes 03/03/1994.
            rewritten = b->findChild<QLineEdit*>(QStringLiteral("id107"))->text();
            return dlg.result();
        }});
        d.frame->Command(Cmd::Backup);
        QCOMPARE(name, QStringLiteral("BACKUPDLG"));
        QCOMPARE(folders, QStringList({"Old mail", "Trips"}));
        QVERIFY(allSet);
        QCOMPARE(start, QStringLiteral("01/01/1980"));
        QCOMPARE(rewritten, QStringLiteral("03/03/1994"));
        // One message for each click on the button: the bad month, the overwrite refused, the
        // overwrite allowed.
        QCOMPARE(d.Texts(),
                 (std::vector<std::string>{"Invalid Date Range", "File Exists: Overwrite?",
                                           "File Exists: Overwrite?"}));
        QVERIFY(d.frame->isEnabled());
        TBackupReader reader;
        QVERIFY(reader.Open(mmb));
        auto header = reader.ReadHeader();
        QVERIFY(header);
        QCOMPARE(header->folders, std::vector<std::string>{"Old mail"});
        QCOMPARE(header->earliest, k3Mar1994);
        QCOMPARE(header->latest, k9May1995);
        QVERIFY(!d.unexpected);
    }

    void restoreDialogReadsTheFileAndMakesMissingFolders() {
        TImpExpDesk d;
        d.Start();
        QVERIFY(d.frame->CreateFolder("Old mail"));
        d.AddTo("Old mail", k3Mar1994, "Spring");
        d.AddTo("Old mail", k9May1995, "Summer");
        const std::string mmb = d.dir.File("all.mmb");
        // Browse fills the file name; Backup All takes every folder.
        d.Run({[&](QDialog& dlg) {
                   // The click opens the file dialog while this step is still running; that dialog
                   // takes the PickFile queued after it.
                   Click(dlg, "id102");
                   Click(dlg, "id104");
                   return dlg.result();
               },
               PickFile(mmb)});
        d.frame->Command(Cmd::Backup);
        QVERIFY(!d.unexpected);
        QVERIFY(std::filesystem::exists(mmb));

        // Into a desktop without that folder: a file that is no backup first, then the backup.
        TImpExpDesk e;
        e.Start();
        e.dir.Write("notes.txt", "not a backup");
        // A second desk has its own directory, so the backup is copied there before it is
        // restored.
        std::filesystem::copy_file(mmb, e.dir.File("all.mmb"));
        QString name, file, start, end;
        QStringList folders;
        // Three dialogs from one command: after the file that is no backup is refused, the file
        // dialog comes up again for the second pick, and only then the restore dialog.
        e.Run(
            {PickFile(e.dir.File("notes.txt")), PickFile(e.dir.File("all.mmb")), [&](QDialog& dlg) {
                 auto* r = qobject_cast<TRestoreDialog*>(&dlg);
                 if (!r) return int(QDialog::Rejected);
                 name = r->objectName();
                 file = r->findChild<QLabel*>(QStringLiteral("id110"))->text();
                 folders = test::Lines(r->findChild<QListWidget*>(QStringLiteral("id101")));
                 start = r->findChild<QLineEdit*>(QStringLiteral("id107"))->text();
                 end = r->findChild<QLineEdit*>(QStringLiteral("id108"))->text();
                 Photograph(dlg, "restore");
                 Click(dlg, "id104");  // Restore All
                 return dlg.result();
             }});
        e.frame->Command(Cmd::Restore);
        QCOMPARE(name, QStringLiteral("RESTOREDLG"));
        QCOMPARE(file, QString::fromStdString(e.dir.File("all.mmb")));
        QCOMPARE(folders, QStringList{"Old mail"});
        // The range is filled in from the backup: the dates of its earliest and latest letters.
        QCOMPARE(start, QStringLiteral("03/03/1994"));
        QCOMPARE(end, QStringLiteral("05/09/1995"));
        QCOMPARE(e.Texts(), std::vector<std::string>{"Selected File is not a Backup File"});
        TFolderBox* folder = e.frame->FolderWindow("Old mail");
        QVERIFY(folder);
        QCOMPARE(folder->List()->count(), 2);
        // Again: nothing more.
        e.Run({PickFile(e.dir.File("all.mmb")), [](QDialog& dlg) {
                   // The same backup restored once more must not double the letters: the folder
                   // still lists 2.
                   Click(dlg, "id104");
                   return dlg.result();
               }});
        e.frame->Command(Cmd::Restore);
        QCOMPARE(folder->List()->count(), 2);
        QVERIFY(!e.unexpected);
        // Cancelling the first file dialog shows no restore dialog.
        e.Run({Cancel()});
        // Only the cancelled file dialog has a step, so a restore dialog opened after it would set
        // `unexpected`.
        e.frame->Command(Cmd::Restore);
        QVERIFY(!e.unexpected);
    }
};

}  // namespace
}  // namespace tarnel

QTEST_MAIN(tarnel::ImpExpTest)
#include "impexp_test.moc"
