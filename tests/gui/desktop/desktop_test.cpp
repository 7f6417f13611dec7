// The main frame with its boxes: command states as the active window changes, the busy table,
// F1, drag and drop between a box, a folder and the desktop, the desktop file, folder creation,
// delivery bundles on the desktop.
#include <QInputDialog>
#include <QListWidget>
#include <QMouseEvent>
#include <QtTest>

#include "app/win/helpsystem.h"
#include "app/win/mainframe.h"
#include "app/win/mdiclient.h"
#include "app/win/ribbonwindow.h"
#include "app/win/windowstreamables.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "postoffice/mailrefs.h"
#include "store/desktopletterfile.h"
#include "store/folderdirectory.h"
#include "store/letter.h"
#include "store/letterstreamables.h"
#include "store/mailbundle.h"
#include "store/win/folderbox.h"
#include "store/win/inbox.h"
#include "store/win/mailbundlewindow.h"
#include "store/win/outbox.h"
#include "support/fakeclock.h"
#include "support/maildesk.h"

using namespace tarnel;

namespace {

// A window of another kind (post office, bundle) for the state table.
class TKindWindow final : public TGrayWindow {
  public:
    // The kind is fixed at construction, so a test can try the command states of a window kind
    // without the data a real window of that kind needs.
    explicit TKindWindow(WindowKind kind) : kind_(kind) {}
    WindowKind Kind() const override { return kind_; }

  private:
    WindowKind kind_;
};

// Makes a letter whose text follows from its subject: "one" gives "Text of one". The caller owns
// it and keeps it in a variable, because AddLetter is called with the pointer itself and not with
// a temporary.
std::unique_ptr<TLetter> Letter(const char* subject, uint32_t date,
                                LetterStatus status = LetterStatus::Received) {
    auto l = std::make_unique<TLetter>();
    l->SetStatus(status);
    l->SetSubject(subject);
    l->SetText(std::string("Text of ") + subject);
    l->SetDate(date);
    return l;
}

// Adds shortcuts that look up the frame at each call. They therefore work on a restored frame too,
// but not between frame.reset() and the next Start.
struct Desk : test::TMailDesk {
    size_t InBoxCount() { return frame->InBox()->File()->Count(); }
    std::vector<TMailBundleWindow*> Bundles() {
        std::vector<TMailBundleWindow*> found;
        for (QMdiSubWindow* w : frame->Client()->subWindowList())
            if (auto* b = dynamic_cast<TMailBundleWindow*>(w)) found.push_back(b);
        return found;
    }
};

// Two New letters put into a bundle for the service "Alpha", as a delivery call does.
void FillBundle(TMailBundle& bundle) {
    // The letters start as New because the tests look for that status again once the bundle has
    // given them back.
    std::vector<std::unique_ptr<TLetter>> source;
    source.push_back(Letter("one", 100, LetterStatus::New));
    source.push_back(Letter("two", 200, LetterStatus::New));
    QCOMPARE(bundle.Fill(source), size_t(2));
}

// Reads the status before Release, while the loaded letter is still held. A letter that fails to
// load counts as Pending, which differs from the New that callers expect, so the failure shows up
// in their comparison.
LetterStatus StatusIn(TLetterFile& file, size_t index) {
    TLetterHandle& h = file.HandleAt(index);
    TLetter* l = file.Load(h);
    LetterStatus s = l ? l->Status() : LetterStatus::Pending;
    file.Release(h);
    return s;
}

// Opens the path with a letter file and references of its own, so the count comes from what is on
// disk and not from what the frame's boxes hold in memory.
size_t LettersInFile(const std::string& path) {
    TMailRefs refs;
    TLetterFile file("check", path, refs, nullptr);
    return file.ReadAll().letters;
}

// Drags line `row` of `box` and lets go over the screen point `global`.
void DragLine(TLetterBox* box, int row, QPoint global) {
    QListWidget* list = box->List();
    QWidget* vp = list->viewport();
    QPoint press = list->visualItemRect(list->item(row)).center();
    // Points are given in viewport coordinates and the screen position is worked out from them.
    // `b` is the button that caused the event and `bs` the buttons down after it: left and left
    // for the press, none and left for the move, left and none for the release.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(type, QPointF(at), vp->mapToGlobal(QPointF(at)), b, bs, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // A move with the button held has to come between press and release, or the sequence would be
    // a plain click.
    send(QEvent::MouseMove, press + QPoint(3, 3), Qt::NoButton, Qt::LeftButton);
    // The target usually lies outside this viewport, so the mapped point may be negative or beyond
    // its size. Mapping it back to the screen in `send` yields the original point.
    send(QEvent::MouseButtonRelease, vp->mapFromGlobal(global), Qt::LeftButton, Qt::NoButton);
    // Lets events posted by the drop be handled before the caller looks at the result.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Commands that act on a letter: with the In Box active they are all gray until a line is
// selected, and then all enabled.
const int kLetterCommands[] = {202, 203, 206, 201, 205, 108, 110, 208, 207};

}  // namespace

// Each test builds its own desk, so no state passes between them except the streamables registered
// once at the start. Tests that restore a desktop follow one order: SaveDesktop while the frame
// lives, frame.reset(), RestoreDesktop on the file, then Start with the frame that came back.
class DesktopTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        RegisterLetterStreamables();
        RegisterWindowStreamables();
    }

    void commandStatesFollowTheActiveWindow() {
        Desk d;
        d.Start();
        TInBox* in = d.frame->InBox();
        auto first = Letter("a", 100);
        QVERIFY(in->AddLetter(first) >= 0);
        auto second = Letter("b", 200);
        QVERIFY(in->AddLetter(second) >= 0);
        d.Activate(in);
        QCOMPARE(d.frame->ActiveKind(), WindowKind::InBox);
        // Two letters are in the box but none is selected, so having letters is not enough to
        // enable the commands.
        for (int c : kLetterCommands)
            QVERIFY2(!d.frame->CommandEnabled(c), qPrintable(QString::number(c)));
        in->Select(0);
        for (int c : kLetterCommands)
            QVERIFY2(d.frame->CommandEnabled(c), qPrintable(QString::number(c)));
        QVERIFY(!d.frame->CommandEnabled(Cmd::DeleteFolder));

        auto* postOffice = new TKindWindow(WindowKind::PostOffice);
        d.frame->Client()->addSubWindow(postOffice);
        // The frame did not create this window, so the test adds it to the client and sets it up
        // itself.
        postOffice->SetupWindow();
        d.Activate(postOffice);
        // The selection was made in the In Box and no longer counts once a window of another kind
        // is active.
        for (int c : kLetterCommands)
            QVERIFY2(!d.frame->CommandEnabled(c), qPrintable(QString::number(c)));

        TFolderBox* work = d.frame->CreateFolder("Work");
        QVERIFY(work);
        d.Activate(work);
        QVERIFY(d.frame->CommandEnabled(Cmd::DeleteFolder));
        QVERIFY(d.frame->CommandEnabled(Cmd::RenameFolder));
        // The new folder is empty: its folder commands are on while the letter commands stay off.
        QVERIFY(!d.frame->CommandEnabled(Cmd::DeleteLetter));
        QVERIFY(d.frame->CommandShown(Cmd::DeleteFolder));
        // Leaving the folder must gray its commands again, not just entering it enable them.
        d.Activate(postOffice);
        QVERIFY(!d.frame->CommandEnabled(Cmd::DeleteFolder));
    }

    void busyTableBothWays() {
        Desk d;
        d.Start();
        d.frame->SetBusy(true);
        for (int c : {Cmd::Preferences, Cmd::Backup, Cmd::About, Cmd::NewFolder})
            QVERIFY(!d.frame->CommandEnabled(c));
        // While busy, About is taken out of view as well as grayed, whereas the other commands are
        // checked for graying alone.
        QVERIFY(!d.frame->CommandShown(Cmd::About));
        // Aborting runs opposite to the rest of the table: it is enabled while busy and gray
        // otherwise.
        QVERIFY(d.frame->CommandEnabled(Cmd::AbortCall));
        d.frame->SetBusy(false);
        for (int c : {Cmd::Preferences, Cmd::Backup, Cmd::About, Cmd::NewFolder})
            QVERIFY(d.frame->CommandEnabled(c));
        QVERIFY(d.frame->CommandShown(Cmd::About));
        QVERIFY(!d.frame->CommandEnabled(Cmd::AbortCall));
    }

    void outBoxEmptinessGraysDeliverOutBox() {
        Desk d;
        d.Start();
        QVERIFY(!d.frame->CommandEnabled(Cmd::DeliverOutBox));
        auto l = Letter("out", 5);
        QVERIFY(d.frame->OutBox()->AddLetter(l) >= 0);
        // The state must follow both edges, from no letters to one and back to none, without any
        // change of the active window.
        QVERIFY(d.frame->CommandEnabled(Cmd::DeliverOutBox));
        QVERIFY(d.frame->OutBox()->RemoveAt(0));
        QVERIFY(!d.frame->CommandEnabled(Cmd::DeliverOutBox));
    }

    void helpOnContextByActiveWindow() {
        Desk d;
        d.Start();
        d.frame->Client()->setActiveSubWindow(nullptr);
        d.frame->Command(Cmd::HelpOnContext);
        d.Activate(d.frame->InBox());
        d.frame->Command(Cmd::HelpOnContext);
        TFolderBox* f = d.frame->CreateFolder("Home");
        d.Activate(f);
        d.frame->Command(Cmd::HelpOnContext);
        auto* bundle = new TKindWindow(WindowKind::Bundle);
        d.frame->Client()->addSubWindow(bundle);
        bundle->SetupWindow();
        d.Activate(bundle);
        d.frame->Command(Cmd::HelpOnContext);
        d.frame->Command(Cmd::HelpGettingStarted);
        // The keys in order of the calls: no active window gives Desktop, the In Box gives In Box,
        // a folder gives Folders, and a bundle has no key of its own and falls back to Desktop.
        // Getting Started is asked for directly and does not depend on the window.
        QCOMPARE(d.help.keys, (std::vector<std::string>{"Desktop", "In Box", "Folders", "Desktop",
                                                        "Getting Started"}));
    }

    void dragFromInBoxOntoAFolderMovesTheLetter() {
        Desk d;
        d.Start();
        TInBox* in = d.frame->InBox();
        auto a = Letter("first", 100), b = Letter("second", 200);
        in->AddLetter(a);
        in->AddLetter(b);
        TFolderBox* work = d.frame->CreateFolder("Work");
        // The box has to be opened first, so that the rectangle applies to the open window and its
        // list line can be hit.
        in->showNormal();
        in->setGeometry(0, 0, 400, 300);
        // The folder starts at x 450, clear of the In Box, which ends at 399. The centre used as
        // the target is at about x 649, y 149 in the client, so the drop cannot fall on the source
        // box.
        work->setGeometry(450, 0, 400, 300);
        d.Activate(in);
        QPoint target = work->mapToGlobal(work->rect().center());
        DragLine(in, 1, target);
        QCOMPARE(work->File()->Count(), size_t(1));
        QCOMPARE(d.InBoxCount(), size_t(1));
        // Both files are read again from disk: the letter must have been written to the folder and
        // also removed from the In Box file, or it would be there twice after a restart.
        QCOMPARE(LettersInFile(d.dir.File("folder00.dat")), size_t(1));
        QCOMPARE(LettersInFile(d.dir.File("inbox.dat")), size_t(1));
        // This test does not call SaveDesktop, so one of the steps above must have written the
        // desktop file by itself.
        QVERIFY(QFile::exists(QString::fromStdString(d.dir.File("_mail.dsk"))));
    }

    void dropOnTheDesktopSendsToDesktop() {
        Desk d;
        d.Start();
        TInBox* in = d.frame->InBox();
        auto a = Letter("first", 100);
        in->AddLetter(a);
        in->showNormal();
        in->setGeometry(0, 0, 400, 300);
        d.Activate(in);
        QWidget* vp = d.frame->Client()->viewport();
        // The drop point is 20 pixels in from the right edge at half height. It clears the In Box,
        // which covers x 0 to 399, as long as the viewport is at least 420 pixels wide.
        DragLine(in, 0, vp->mapToGlobal(QPoint(vp->width() - 20, vp->height() / 2)));
        QCOMPARE(d.InBoxCount(), size_t(0));
        QCOMPARE(d.desktop.Count(), size_t(1));
        QCOMPARE(LettersInFile(d.dir.File("inbox.dat")), size_t(0));
    }

    void deleteKeepsASelectionNearby() {
        Desk d;
        d.Start();
        TFolderBox* f = d.frame->CreateFolder("Keep");
        for (uint32_t date : {10u, 20u, 30u}) {
            auto l = Letter("x", date);
            f->AddLetter(l);
        }
        d.Activate(f);
        f->Select(1);
        d.frame->Command(Cmd::DeleteLetter);
        // The question is shown although no answer was queued, and the letter still goes: three
        // letters become two. The No queued further down is what stops the second delete.
        QCOMPARE(d.box.shown.back().text, std::string("Are you sure want to delete this letter?"));
        QCOMPARE(f->File()->Count(), size_t(2));
        QCOMPARE(f->Selection(), 0);
        f->Select(0);
        d.box.answers.push_back(MsgResult::No);
        d.frame->Command(Cmd::DeleteLetter);
        QCOMPARE(f->File()->Count(), size_t(2));
    }

    void desktopComesBackAsItWas() {
        Desk d;
        d.Start();
        TFolderBox* work = d.frame->CreateFolder("Work");
        work->setGeometry(300, 40, 350, 250);
        TOutBox* out = d.frame->OutBox();
        out->showNormal();
        out->setGeometry(20, 30, 260, 220);
        d.Activate(out);
        // Saving needs the live frame, so it comes before the reset. The old frame is gone before
        // the file is read, which means that everything checked below came from the file.
        d.frame->SaveDesktop();
        d.frame.reset();

        std::unique_ptr<TMailMDIFrame> back =
            TMailMDIFrame::RestoreDesktop(d.dir.File("_mail.dsk"), &d.box);
        QVERIFY(back);
        d.Start(std::move(back));
        QVERIFY(d.frame->Restored());
        QVERIFY(d.frame->InBox() && d.frame->OutBox());
        // The In Box was not opened before saving, so it must come back as an icon, while the Out
        // Box returns open with its rectangle.
        QVERIFY(d.frame->InBox()->isMinimized());
        QCOMPARE(d.frame->OutBox()->geometry(), QRect(20, 30, 260, 220));
        TFolderBox* again = d.frame->FolderWindow("Work");
        QVERIFY(again);
        QCOMPARE(again->geometry(), QRect(300, 40, 350, 250));
        // The Out Box was the last window activated before saving, so the active window is part of
        // what the file restores.
        QCOMPARE(d.frame->Client()->activeSubWindow(),
                 static_cast<QMdiSubWindow*>(d.frame->OutBox()));
        QCOMPARE(d.frame->Ribbon()->Buttons().size(), size_t(9));
        // Post office, address book, In Box, Out Box and one Work window.
        QCOMPARE(d.frame->Client()->subWindowList().size(), 5);
        QVERIFY(d.box.shown.empty());
    }

    // Icons come back where they were, none on top of another.
    void iconsComeBackApart() {
        Desk d;
        // These folders enter the directory before Start, which then makes their windows as icons.
        d.folders.AddFolder("Work");
        d.folders.AddFolder("Family");
        d.Start();
        d.Activate(d.frame->InBox());
        // Looks up d.frame when called, so the same lambda serves the old frame and the restored
        // one.
        auto icons = [&] {
            std::vector<QRect> r;
            for (QMdiSubWindow* w : d.frame->Client()->subWindowList())
                if (w->isMinimized()) r.push_back(w->geometry());
            return r;
        };
        std::vector<QRect> before = icons();
        QVERIFY(before.size() >= 3);  // the Out Box and the two folders at least
        d.frame->SaveDesktop();
        d.frame.reset();
        d.Start(TMailMDIFrame::RestoreDesktop(d.dir.File("_mail.dsk"), &d.box));
        QCoreApplication::processEvents();
        std::vector<QRect> after = icons();
        QCOMPARE(after.size(), before.size());
        // Compares each pair once: three icons give 0 with 1, 0 with 2 and 1 with 2.
        for (size_t i = 0; i < after.size(); ++i)
            for (size_t j = i + 1; j < after.size(); ++j)
                QVERIFY2(!after[i].intersects(after[j]),
                         qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
        // The restored client may list its windows in another order, so both lists are sorted from
        // left to right before they are compared.
        std::sort(before.begin(), before.end(), [](QRect a, QRect b) { return a.x() < b.x(); });
        std::sort(after.begin(), after.end(), [](QRect a, QRect b) { return a.x() < b.x(); });
        QCOMPARE(after, before);
    }

    void damagedDesktopFileGivesAFreshDesktop() {
        Desk d;
        d.Start();
        d.frame->SaveDesktop();
        d.frame.reset();
        QFile f(QString::fromStdString(d.dir.File("_mail.dsk")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // The In Box record: its name, the title, the state word, then the version byte.
        int at = bytes.indexOf("TInBox") + 6;
        // Steps over the title's length byte, the title and the two-byte state word: a title of
        // six characters takes 1 + 6 + 2 = 9 bytes. The cast keeps the length from being read as a
        // negative char.
        at += 1 + uint8_t(bytes[at]) + 2;
        // Makes sure the version byte was really found. If the layout changes, the test stops here
        // instead of damaging some other byte.
        QCOMPARE(uint8_t(bytes[at]), uint8_t(0x10));
        bytes[at] = 0x20;
        d.dir.Write("_mail.dsk", bytes.toStdString());
        QVERIFY(!TMailMDIFrame::RestoreDesktop(d.dir.File("_mail.dsk"), &d.box));
        QCOMPARE(d.box.shown.size(), size_t(1));
        QCOMPARE(d.box.shown[0].text, std::string("Corrupt Desktop File (_tarnelmail.dsk)"));
        d.box.shown.clear();
        // Three more kinds of damage: a file cut in half, one of two bytes, and an empty one. The
        // two-byte string is given its length because it begins with a zero byte, which would
        // otherwise end it at once.
        for (std::string damaged : {std::string(bytes.left(bytes.size() / 2).toStdString()),
                                    std::string("\x00\x02", 2), std::string()}) {
            d.dir.Write("_mail.dsk", damaged);
            QVERIFY(!TMailMDIFrame::RestoreDesktop(d.dir.File("_mail.dsk"), &d.box));
        }
        // A file that does not exist gives no frame either, so the caller has one result to test
        // for.
        QVERIFY(!TMailMDIFrame::RestoreDesktop(d.dir.File("missing.dsk"), &d.box));
    }

    // The program ended during a delivery call: the bundle comes back with the desktop and gives
    // its letters back as New (to the Out Box, or to the desktop for a single-letter delivery),
    // after which its window and its file are gone.
    void restoredBundleGivesItsLettersBack() {
        for (bool toDesktop : {false, true}) {
            Desk d;
            d.Start();
            test::TFakeClock clock;
            std::string path = TMailBundle::PathFor(d.dir.Path(), 3);
            {
                // The bundle lives until the end of this block and the frame is reset inside it,
                // so the window goes before the bundle it shows. Destroying the bundle must leave
                // its file on disk, as the check after the block shows.
                TMailBundle bundle(path, "Alpha", toDesktop, false, d.refs, &d.box, clock);
                FillBundle(bundle);
                TMailBundleWindow* w = d.frame->OpenBundleWindow(bundle);
                QCOMPARE(w->windowTitle(), QStringLiteral("Alpha: (2)"));
                QCOMPARE(w->List()->count(), 2);
                QVERIFY(!w->Preview());
                d.frame->SaveDesktop();
                d.frame.reset();
            }
            QVERIFY(QFile::exists(QString::fromStdString(path)));
            std::unique_ptr<TMailMDIFrame> back =
                TMailMDIFrame::RestoreDesktop(d.dir.File("_mail.dsk"), &d.box);
            QVERIFY(back);
            d.Start(std::move(back));
            // A window closed with deleteLater stays alive until its deferred delete event is
            // delivered. This call delivers those events, so that the checks see the window gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(d.Bundles().empty());
            QVERIFY(!QFile::exists(QString::fromStdString(path)));
            QVERIFY(d.box.shown.empty());
            if (toDesktop) {
                QCOMPARE(d.desktop.Count(), size_t(2));
                QCOMPARE(d.desktop.LetterAtPosition(0)->Status(), LetterStatus::New);
                // Reads the desktop's letters from disk with a second object, to show that they
                // were saved and not just held in memory.
                TDesktopLetterFile saved(d.dir.File("letters.dat"), d.refs, nullptr);
                QVERIFY(saved.Load());
                QCOMPARE(saved.Count(), size_t(2));
                QCOMPARE(d.frame->OutBox()->File()->Count(), size_t(0));
            } else {
                TLetterFile& out = *d.frame->OutBox()->File();
                QCOMPARE(out.Count(), size_t(2));
                QCOMPARE(StatusIn(out, 0), LetterStatus::New);
                QCOMPARE(StatusIn(out, 1), LetterStatus::New);
                QCOMPARE(LettersInFile(d.dir.File("outbox.dat")), size_t(2));
                QCOMPARE(d.desktop.Count(), size_t(0));
            }
            // The desktop saved after the bundle closed no longer holds it.
            QFile saved(QString::fromStdString(d.dir.File("_mail.dsk")));
            QVERIFY(saved.open(QIODevice::ReadOnly));
            // The search also catches longer record names that begin the same way, such as that of
            // the bundle's window.
            QVERIFY(!saved.readAll().contains("TMailBundle"));
        }
    }

    // While a call works on the bundle only Delete acts; afterwards only To Desktop (also the
    // double click), and the last letter out closes the window.
    void bundleCommandsFollowTheCall() {
        Desk d;
        d.Start();
        test::TFakeClock clock;
        TMailBundle bundle(TMailBundle::PathFor(d.dir.Path(), 1), "Alpha", false, false, d.refs,
                           &d.box, clock);
        FillBundle(bundle);
        // The guarded pointer turns null when the window is deleted, which the last check of this
        // test waits for.
        QPointer<TMailBundleWindow> w = d.frame->OpenBundleWindow(bundle);
        bundle.SetOwner(w);
        // Going through the In Box first makes the bundle's activation a real change, even if
        // opening the window had already made it active.
        d.Activate(d.frame->InBox());
        d.Activate(w);
        QCOMPARE(d.frame->ActiveKind(), WindowKind::Bundle);
        for (int c : kLetterCommands)
            QVERIFY2(!d.frame->CommandEnabled(c), qPrintable(QString::number(c)));
        w->Select(0);
        QVERIFY(d.frame->CommandEnabled(Cmd::DeleteLetter));
        QVERIFY(d.frame->CommandEnabled(Cmd::ToDesktop));
        // Forward stays gray although a letter is selected: a bundle allows less than the In Box
        // does.
        QVERIFY(!d.frame->CommandEnabled(Cmd::Forward));

        bundle.StartCall();
        // The signal is emitted directly, with no mouse events. Neither it nor the command may
        // move a letter during the call, so the counts stay at 2 in the bundle and 0 on the
        // desktop.
        emit w->List()->itemDoubleClicked(w->List()->item(0));
        d.frame->Command(Cmd::ToDesktop);
        QCOMPARE(bundle.Count(), size_t(2));
        QCOMPARE(d.desktop.Count(), size_t(0));
        w->Select(0);
        d.frame->Command(Cmd::DeleteLetter);
        QCOMPARE(bundle.Count(), size_t(1));
        QCOMPARE(w->windowTitle(), QStringLiteral("Alpha: (1)"));
        w->close();
        QVERIFY(w && w->isMinimized());  // not while the call works on it

        bundle.EndCall();
        d.Activate(w);
        w->Select(0);
        // The delete during the call may have left a message here. Clearing the list lets the
        // check below show that Delete, after the call, does not even ask.
        d.box.shown.clear();
        d.frame->Command(Cmd::DeleteLetter);
        QCOMPARE(bundle.Count(), size_t(1));
        QVERIFY(d.box.shown.empty());
        // The double click now works: the bundle goes from 1 letter to 0 and the desktop from 0 to
        // 1.
        emit w->List()->itemDoubleClicked(w->List()->item(0));
        QCOMPARE(bundle.Count(), size_t(0));
        QCOMPARE(d.desktop.Count(), size_t(1));
        QCOMPARE(d.desktop.LetterAtPosition(0)->Status(), LetterStatus::New);
        // The window is deleted through the event loop, so the check keeps processing events until
        // the pointer is null.
        QTRY_VERIFY(!w);
    }

    void damagedBundleRecordGivesAFreshDesktop() {
        Desk d;
        d.Start();
        test::TFakeClock clock;
        TMailBundle bundle(TMailBundle::PathFor(d.dir.Path(), 2), "Alpha", false, false, d.refs,
                           &d.box, clock);
        FillBundle(bundle);
        d.frame->OpenBundleWindow(bundle);
        d.frame->SaveDesktop();
        d.frame.reset();
        QFile f(QString::fromStdString(d.dir.File("_mail.dsk")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        // The bundle's own part: version byte, return-to-desktop word, service name.
        int at = bytes.indexOf(QByteArray("\x05"
                                          "Alpha")) -
                 3;
        // If the name is not found, indexOf gives -1 and `at` becomes -4, which this check
        // catches. The 3 bytes stepped back are the version byte and the two-byte word. The
        // searched literal is in two pieces because the A of Alpha is a hex digit and would
        // otherwise join the \x05 escape.
        QVERIFY(at > 0);
        QCOMPARE(uint8_t(bytes[at]), uint8_t(0x10));
        // Damages the version of the bundle alone; the other records stay intact, yet the whole
        // desktop is refused.
        bytes[at] = 0x30;
        d.dir.Write("_mail.dsk", bytes.toStdString());
        QVERIFY(!TMailMDIFrame::RestoreDesktop(d.dir.File("_mail.dsk"), &d.box));
        QCOMPARE(d.box.shown.size(), size_t(1));
        QCOMPARE(d.box.shown[0].text, std::string("Corrupt Desktop File (_tarnelmail.dsk)"));
        QCOMPARE(d.box.shown[0].caption, std::string("Warning:"));
    }

    // Rename takes the new name from the input dialog (a name in use is refused); Delete asks
    // first and takes the folder's window and its entry away. Both reach the files.
    void renameAndDeleteAFolder() {
        Desk d;
        d.Start();
        TFolderBox* work = d.frame->CreateFolder("Work");
        d.frame->CreateFolder("Home");
        // Has to be called before the command, because the command blocks in the modal dialog. The
        // timer fires inside the dialog's own event loop, finds the dialog there and fills it in.
        // The text is captured by value since this function has returned by then.
        auto answer = [](const QString& text) {
            QTimer::singleShot(0, [text] {
                auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                QCOMPARE(dialog->objectName(), QStringLiteral("id32514"));
                dialog->setTextValue(text);
                dialog->accept();
            });
        };
        d.Activate(work);
        answer(QStringLiteral("Home"));
        d.frame->Command(Cmd::RenameFolder);
        QCOMPARE(work->Title(), std::string("Work"));
        QCOMPARE(d.box.shown.size(), size_t(1));
        QCOMPARE(d.box.shown[0].text, std::string("That folder already exists!"));
        answer(QStringLiteral("Projects"));
        d.frame->Command(Cmd::RenameFolder);
        QCOMPARE(work->windowTitle(), QStringLiteral("Projects"));
        // A second directory object on the same path reads what the program wrote. Loading it
        // again after the delete replaces its names with the new state of the file.
        TFolderDirectory reread(d.dir.Path(), nullptr);
        QVERIFY(reread.Load());
        QCOMPARE(reread.Names(), (std::vector<std::string>{"Projects", "Home"}));

        QPointer<TFolderBox> gone = work;
        // Queued answers are used up one per question: No leaves the window alone, and the Yes
        // queued next lets the second command go through.
        d.box.answers.push_back(MsgResult::No);
        d.frame->Command(Cmd::DeleteFolder);
        QVERIFY(gone);
        d.box.answers.push_back(MsgResult::Yes);
        d.frame->Command(Cmd::DeleteFolder);
        QTRY_VERIFY(!gone);
        QVERIFY(!d.frame->FolderWindow("Projects"));
        QVERIFY(reread.Load());
        QCOMPARE(reread.Names(), (std::vector<std::string>{"Home"}));
    }

    void the101stFolderIsRefused() {
        Desk d;
        // Fills every slot before the frame starts, so the command below finds none free.
        for (int i = 0; i < TFolderDirectory::kSlots; ++i)
            QVERIFY(d.folders.AddFolder("f" + std::to_string(i)) >= 0);
        d.Start();
        // 100 folders plus the post office, the address book, the In Box and the Out Box.
        QCOMPARE(d.frame->Client()->subWindowList().size(), 104);
        bool dialogOpened = false;
        QTimer guard;
        // If the command did open a dialog, it would block and the test would hang. The timer
        // looks every 20 ms, notes the dialog and closes it, so the test fails instead.
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                dialogOpened = true;
                m->close();
            }
        });
        guard.start(20);
        d.frame->Command(Cmd::NewFolder);
        // The refusal has to come before the user is asked for a name.
        QVERIFY(!dialogOpened);
        QCOMPARE(d.box.shown.size(), size_t(1));
        QCOMPARE(d.box.shown[0].text, std::string("No more folders available"));
        QCOMPARE(d.box.shown[0].caption, std::string("Create Error"));
    }

    // Cascade steps the open windows down and right and keeps their sizes; Tile shares the client
    // above the icons. Icons stay icons.
    void cascadeAndTile() {
        Desk d;
        d.Start();
        TFolderBox* work = d.frame->CreateFolder("Work");
        TInBox* in = d.frame->InBox();
        in->showNormal();
        in->setGeometry(300, 200, 420, 260);
        work->setGeometry(10, 10, 380, 240);
        d.frame->Command(Cmd::Cascade);
        QCOMPARE(in->size(), QSize(420, 260));
        QCOMPARE(work->size(), QSize(380, 240));
        QCOMPARE(in->pos(), QPoint(0, 0));  // the In Box was made before the folder
        // The second window is moved by the same amount right and down, whatever the size of the
        // step.
        QVERIFY(work->pos().x() > 0 && work->pos().x() == work->pos().y());
        QVERIFY(d.frame->OutBox()->isMinimized());

        // Tile shares the client above the icons between the open windows.
        d.frame->Command(Cmd::Tile);
        QWidget* vp = d.frame->Client()->viewport();
        QRect a = in->geometry(), b = work->geometry();
        QCOMPARE(a.top(), 0);
        QCOMPARE(b.top(), 0);
        // The two windows stand side by side from the top edge and fill the width exactly, with no
        // gap or overlap left by rounding.
        QCOMPARE(a.width() + b.width(), vp->width());
        // The Out Box icon marks the row that the tiled windows must leave free.
        QVERIFY(a.bottom() < d.frame->OutBox()->geometry().top());
        QVERIFY(d.frame->OutBox()->isMinimized());
    }

    void closingABoxMinimisesIt() {
        Desk d;
        d.Start();
        TInBox* in = d.frame->InBox();
        d.Activate(in);
        in->close();
        QVERIFY(in->isMinimized());
        // The box must remain a window of the client: closing it neither deletes it nor takes it
        // off the desktop.
        QVERIFY(d.frame->Client()->subWindowList().contains(in));
    }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
