// The shared windows: selection dialog, ribbon buttons, error log, the gray window's desktop
// record and the large edit control.
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/commands.h"
#include "app/win/bigedit.h"
#include "app/win/errorlogdialog.h"
#include "app/win/graywindow.h"
#include "app/win/ownerdrawbutton.h"
#include "app/win/ribbonwindow.h"
#include "app/win/selectdialog.h"
#include "app/win/windowstreamables.h"
#include "support/recordingmessagebox.h"

using namespace tarnel;

namespace {

// Looks a control up by its object name, "id" plus the number, so ButtonOf(&dlg, 104) finds
// "id104". The answer is null when the window has no such button. One test counts on that; the
// others use the pointer unchecked, so a missing button crashes them.
QPushButton* ButtonOf(QWidget* w, int id) {
    return w->findChild<QPushButton*>(QStringLiteral("id%1").arg(id));
}

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data only supplies
// rows to its namesake. The tests share no state beyond the class registration, as each builds its
// own windows, name lists and recording box.
class CommonWinTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this once before the first test, so the classes are registered before the
    // three tests that read windows back from a stream.
    void initTestCase() { RegisterWindowStreamables(); }

    // The form travels as an int, which QFETCH can handle without the enum being declared as a
    // metatype; the test casts it back.
    void okWithNothingSelectedKeepsTheDialogOpen_data() {
        QTest::addColumn<int>("form");
        QTest::newRow("multiple") << int(TSelectDialog::Form::Multiple);
        QTest::newRow("single") << int(TSelectDialog::Form::Single);
    }
    void okWithNothingSelectedKeepsTheDialogOpen() {
        QFETCH(int, form);
        test::TRecordingMessageBox box;
        // Mail services, not folders: the message is the same.
        std::vector<std::string> names = {"CompuLink", "HomeNet"};
        TSelectDialog dlg(nullptr, names, TSelectDialog::Form(form), 87, 88, box);
        dlg.show();
        // The dialog is opened with show() rather than exec(), and click() runs its handler before
        // returning, so the results can be checked on the next line.
        ButtonOf(&dlg, 1)->click();
        QCOMPARE(box.shown.size(), size_t(1));
        QCOMPARE(box.shown[0].text, std::string("No Folders Selected!"));
        QCOMPARE(box.shown[0].caption, std::string("Error:"));
        // A result of 0 is also what a rejected dialog gives, so visibility is what proves it
        // stayed open.
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), 0);
        QCOMPARE(names.size(), size_t(2));
    }

    void chosenNamesReplaceTheListInListOrder() {
        test::TRecordingMessageBox box;
        std::vector<std::string> names = {"a", "b", "c", "d"};
        TSelectDialog dlg(nullptr, names, TSelectDialog::Form::Multiple, 38, 39, box);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Backup Folders:"));
        QCOMPARE(ButtonOf(&dlg, 104)->text(), QStringLiteral("Backup &All"));
        dlg.show();
        // The later item is selected first: an answer in order of selection would be d, b, whereas
        // list order gives b, d.
        dlg.List()->item(3)->setSelected(true);
        dlg.List()->item(1)->setSelected(true);
        ButtonOf(&dlg, 1)->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(names, (std::vector<std::string>{"b", "d"}));
        QVERIFY(box.shown.empty());
    }

    void allButtonSelectsEverythingAndCloses() {
        test::TRecordingMessageBox box;
        std::vector<std::string> names = {"CompuLink", "HomeNet", "Relay"};
        TSelectDialog dlg(nullptr, names, TSelectDialog::Form::Multiple, 87, 88, box);
        QCOMPARE(ButtonOf(&dlg, 104)->text(), QStringLiteral("Fetch &All"));
        dlg.show();
        // Nothing is selected beforehand, so the button alone must select all three names and
        // accept. The list is input and output at once, and it keeps its three entries.
        ButtonOf(&dlg, 104)->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(names.size(), size_t(3));
    }

    void singleFormHasNoAllButtonAndPicksOne() {
        test::TRecordingMessageBox box;
        std::vector<std::string> names = {"Work", "Home"};
        TSelectDialog dlg(nullptr, names, TSelectDialog::Form::Single, 85, 0, box);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Letter to Folder:"));
        QVERIFY(!ButtonOf(&dlg, 104));
        dlg.show();
        dlg.List()->item(0)->setSelected(true);
        // Selecting the second item drops the first in a single-selection list, so only "Home" is
        // left to replace the two names.
        dlg.List()->item(1)->setSelected(true);
        ButtonOf(&dlg, 1)->click();
        QCOMPARE(names, (std::vector<std::string>{"Home"}));
    }

    void disabledButtonShowsGrayedPictureAndSendsNothing() {
        // In an entry, true makes the button start disabled and the last number is the gap after
        // it; a null name ends the table.
        static const TRibbonEntry table[] = {{"BMP_NEWLETTER", Cmd::NewLetter, false, 4},
                                             {"BMP_REPLY", Cmd::CreateReply, true, 0},
                                             {nullptr, 0, false, 0}};
        TRibbonWindow ribbon(nullptr, table);
        QSignalSpy spy(&ribbon, &TRibbonWindow::Command);
        ribbon.show();
        TOwnerDrawButton* reply = ribbon.Button(Cmd::CreateReply);
        TOwnerDrawButton* create = ribbon.Button(Cmd::NewLetter);
        // The second button starts at 40 + 4 = 44.
        QCOMPARE(reply->x(), create->width() + 4);
        QCOMPARE(create->size(), QSize(40, 40));
        QCOMPARE(reply->Name(2), std::string("BMP_REPLYG"));
        QCOMPARE(reply->ShownPicture(), 2);
        QTest::mouseClick(reply, Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
        QTest::mouseClick(create, Qt::LeftButton);
        // The spy counts across both clicks, so 1 here means that only the enabled button sent its
        // command.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].toInt(), Cmd::NewLetter);
    }

    void enableBeforeTheWindowExistsTakesEffectWhenShown() {
        static const TRibbonEntry table[] = {{"BMP_DELIVOUTBOX", Cmd::DeliverOutBox, true, 0},
                                             {nullptr, 0, false, 0}};
        TRibbonWindow ribbon(nullptr, table);
        // Before the window is shown the request is only kept as pending; showing the ribbon
        // applies it and clears the mark.
        ribbon.EnableCommand(Cmd::DeliverOutBox, true);
        QVERIFY(ribbon.Button(Cmd::DeliverOutBox)->PendingEnable());
        ribbon.show();
        QVERIFY(ribbon.Button(Cmd::DeliverOutBox)->isEnabled());
        QVERIFY(!ribbon.Button(Cmd::DeliverOutBox)->PendingEnable());
    }

    void ribbonComesBackFromTheDesktopRecord() {
        static const TRibbonEntry table[] = {{"BMP_FETCHALL", Cmd::FetchAll, false, 6},
                                             {"BMP_PHONEABORT", Cmd::AbortCall, true, 0},
                                             {nullptr, 0, false, 0}};
        TRibbonWindow ribbon(nullptr, table);
        TPStreamOut os;
        os.WritePointer(&ribbon);
        TPStreamIn is(os.Bytes());
        std::unique_ptr<TRibbonWindow> back = is.ReadOwned<TRibbonWindow>();
        QVERIFY(is.Good());
        QVERIFY(back);
        QCOMPARE(back->Buttons().size(), size_t(2));
        // The original ribbon is still alive to compare with, so a gap of 6 lost in the record
        // would show as a different position.
        QCOMPARE(back->Button(Cmd::AbortCall)->pos(), ribbon.Button(Cmd::AbortCall)->pos());
        QCOMPARE(back->Button(Cmd::AbortCall)->Name(1), std::string("BMP_PHONEABORTI"));
    }

    void errorLogKeepsTheOrderGiven() {
        std::vector<std::string> lines = {"zeta", "alpha", "mid"};
        TErrorLogDialog dlg(nullptr, lines, 49);
        auto* list = dlg.findChild<QListWidget*>(QStringLiteral("id101"));
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("zeta"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("mid"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Error:"));
    }

    void grayWindowComesBackWhereItWas() {
        QMdiArea area;
        area.resize(800, 600);
        area.show();
        auto* w = new TGrayWindow;
        w->setWindowTitle(QStringLiteral("Folder A"));
        area.addSubWindow(w);
        w->SetupWindow();
        // The place is set before minimizing, so the record has to carry the normal rectangle and
        // not that of the icon.
        w->setGeometry(30, 40, 300, 200);
        w->show();
        w->showMinimized();
        TPStreamOut os;
        os.WritePointer(w);

        QMdiArea area2;
        area2.resize(800, 600);
        area2.show();
        TPStreamIn is(os.Bytes());
        std::unique_ptr<TGrayWindow> back = is.ReadOwned<TGrayWindow>();
        QVERIFY(is.Good() && back);
        // The area takes ownership of the window it is given, so the unique_ptr lets go first.
        TGrayWindow* r = back.release();
        area2.addSubWindow(r);
        r->SetupWindow();
        QCOMPARE(r->windowTitle(), QStringLiteral("Folder A"));
        QVERIFY(r->isMinimized());
        QCOMPARE(r->StoredPlacement().left, 30);
        // The bottom edge is top plus height, 40 + 200 = 240, one more than QRect::bottom() would
        // give.
        QCOMPARE(r->StoredPlacement().bottom, 240);
        r->showNormal();
        QCOMPARE(r->geometry(), QRect(30, 40, 300, 200));
    }

    void badVersionByteIsACorruptDesktop() {
        TGrayWindow w;
        TPStreamOut os;
        os.WritePointer(&w);
        std::vector<uint8_t> bytes = os.Bytes();
        // tag, '[', name, title, state word, then the version byte.
        size_t version = 2 + 1 + std::string("TGrayWindow").size() + 1 + 2;
        // The offset comes to 17 and holds only for an untitled window. Checking the old value
        // first makes a changed layout fail here instead of damaging some other field.
        QCOMPARE(bytes[version], uint8_t(0x10));
        bytes[version] = 0x20;
        test::TRecordingMessageBox box;
        TPStreamIn is(bytes, &box);
        std::unique_ptr<TGrayWindow> back = is.ReadOwned<TGrayWindow>();
        QVERIFY(!is.Good());
        QCOMPARE(box.shown.size(), size_t(1));
        QCOMPARE(box.shown[0].text, std::string("Corrupt Desktop File (_tarnelmail.dsk)"));
        QCOMPARE(box.shown[0].caption, std::string("Warning:"));
    }

    void bigEditHolds64000Characters() {
        TBigEdit edit;
        std::string letter(60000, 'x');
        // Two characters replace two, so the length stays 60000. Qt's plain text has a bare \n for
        // a line break, so LetterText() must give the \r\n back.
        letter.replace(100, 2, "\r\n");
        edit.SetLetterText(letter);
        QCOMPARE(edit.LetterText(), letter);
        edit.SetLetterText(std::string(70000, 'y'));
        QCOMPARE(edit.toPlainText().size(), TBigEdit::kLimit);
        edit.show();
        // With the text already at the limit, typing at the end must add nothing; this tries the
        // keyboard path as well as SetLetterText.
        edit.moveCursor(QTextCursor::End);
        QTest::keyClicks(&edit, QStringLiteral("zz"));
        QCOMPARE(edit.toPlainText().size(), TBigEdit::kLimit);
        // Windows-1252 bytes are shown as such.
        edit.SetLetterText("caf\xe9 \x80");
        // Byte 0x80 tells the code pages apart: it is the euro sign in Windows-1252 but a control
        // character in Latin-1.
        QCOMPARE(edit.toPlainText(), QStringLiteral("caf\u00e9 \u20ac"));
    }
};

// Supplies main() with the application object that widgets need. The .moc include has to come
// after the class, whose definition it uses.
QTEST_MAIN(CommonWinTest)
#include "commonwin_test.moc"
