// The main frame as a user meets it across restarts: a caption that must not grow with every
// restart, a frame or child window saved off the screen, a new letter window taller than the room
// left for it, an icon drawn over an open window; and the hints that tell a new user what the
// ribbon's buttons and the menu items do; and the help, which has a page for every key the
// program asks for and stays usable while a modal dialog runs.
#include <QAction>
#include <QDialog>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QtTest>

#include "app/commandids.h"
#include "app/win/helpwindow.h"
#include "app/win/mainframe.h"
#include "app/win/mainmenu.h"
#include "app/win/mdiclient.h"
#include "app/win/ownerdrawbutton.h"
#include "app/win/ribbonwindow.h"
#include "app/win/windowstreamables.h"
#include "store/letterstreamables.h"
#include "store/win/inbox.h"
#include "store/win/outbox.h"
#include "support/maildesk.h"

using namespace tarnel;

namespace {

void Settle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// Saves the desktop, throws the frame away and builds it again from the file.
void Restart(test::TMailDesk& d) {
    d.frame->SaveDesktop();
    d.frame.reset();
    std::unique_ptr<TMailMDIFrame> back =
        TMailMDIFrame::RestoreDesktop(d.dir.File("_mail.dsk"), &d.box);
    QVERIFY(back);
    d.Start(std::move(back));
    Settle();
}

QRect Viewport(const test::TMailDesk& d) {
    return QRect(QPoint(0, 0), d.frame->Client()->viewport()->size());
}

}  // namespace

class FrameTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        RegisterLetterStreamables();
        RegisterWindowStreamables();
    }

    // The frame shows the maximised child's caption once, and the file keeps the bare caption,
    // so restarts do not pile captions up.
    void captionNeverAccumulates() {
        test::TMailDesk d;
        d.Start();
        d.Activate(d.frame->InBox());
        d.frame->InBox()->showMaximized();
        Settle();
        auto expected = [&] {
            QMdiSubWindow* active = d.frame->Client()->activeSubWindow();
            return active && active->isMaximized()
                       ? QStringLiteral("Tarnel Mail - [%1]").arg(active->windowTitle())
                       : QStringLiteral("Tarnel Mail");
        };
        QCOMPARE(d.frame->windowTitle(), expected());
        QVERIFY(d.frame->windowTitle().contains(QLatin1String("In Box")));
        for (int restart = 0; restart < 2; ++restart) {
            Restart(d);
            QByteArray file = QByteArray::fromStdString(d.dir.Read("_mail.dsk"));
            QVERIFY2(!file.contains(" - ["), file.constData());
            QVERIFY(d.frame->InBox()->isMaximized());
            QCOMPARE(d.frame->windowTitle(), expected());
        }
        // Another child becomes active, then none is maximised.
        d.frame->Client()->setActiveSubWindow(d.frame->OutBox());
        Settle();
        QCOMPARE(d.frame->windowTitle(), expected());
        d.frame->Client()->activeSubWindow()->showNormal();
        Settle();
        QCOMPARE(d.frame->windowTitle(), QStringLiteral("Tarnel Mail"));
    }

    // A frame saved above and left of the screen comes back whole on it, title bar included;
    // a child saved partly outside the client comes back inside it.
    void restoredWindowsComeBackOnScreen() {
        test::TMailDesk d;
        d.Start();
        QMdiSubWindow* out = d.frame->OutBox();
        d.Activate(out);
        QRect view = Viewport(d);
        out->setGeometry(view.width() - 100, view.height() - 80, 300, 200);
        d.frame->move(-400, -300);
        Settle();
        Restart(d);
        QRect screen = d.frame->screen()->availableGeometry();
        QVERIFY2(screen.contains(d.frame->frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                .arg(d.frame->frameGeometry().x())
                                .arg(d.frame->frameGeometry().y())
                                .arg(d.frame->frameGeometry().width())
                                .arg(d.frame->frameGeometry().height())));
        QVERIFY(d.frame->geometry().top() > screen.top());  // room for the title bar
        out = d.frame->OutBox();
        QVERIFY(!out->isMinimized());
        QVERIFY(Viewport(d).contains(out->geometry()));
        QCOMPARE(out->size(), QSize(300, 200));

        // A smaller frame keeps every child, open or iconic, inside its client.
        d.frame->resize(500, 380);
        Settle();
        for (QMdiSubWindow* w : d.frame->Client()->subWindowList())
            QVERIFY2(Viewport(d).contains(w->geometry()), qPrintable(w->windowTitle()));
    }

    // A new letter window opens inside the room above the icons, even in a small frame.
    void newLetterWindowFitsTheFreeClientArea() {
        test::TMailDesk d;
        d.AddService("Alpha");
        d.Start();
        d.frame->resize(640, 420);
        Settle();
        d.frame->Command(Cmd::NewLetter);
        Settle();
        QMdiSubWindow* letter = d.frame->Client()->activeSubWindow();
        QVERIFY(letter && !letter->isMinimized());
        QRect free = d.frame->Client()->FreeArea();
        QVERIFY(free.height() < Viewport(d).height());  // there are icons
        QVERIFY2(free.contains(letter->geometry()),
                 qPrintable(QStringLiteral("letter %1,%2 %3x%4 in %5x%6")
                                .arg(letter->x())
                                .arg(letter->y())
                                .arg(letter->width())
                                .arg(letter->height())
                                .arg(free.width())
                                .arg(free.height())));
        for (QMdiSubWindow* w : d.frame->Client()->subWindowList())
            if (w->isMinimized()) QVERIFY(!w->geometry().intersects(letter->geometry()));
    }

    // A window made an icon goes under the open windows: no icon is drawn over one.
    void iconsStayUnderOpenWindows() {
        test::TMailDesk d;
        d.Start();
        QMdiSubWindow* in = d.frame->InBox();
        QMdiSubWindow* out = d.frame->OutBox();
        d.Activate(in);
        in->setGeometry(Viewport(d));
        d.Activate(out);
        out->showMinimized();
        Settle();
        QList<QMdiSubWindow*> order = d.frame->Client()->subWindowList(QMdiArea::StackingOrder);
        for (QMdiSubWindow* w : order)
            if (w->isMinimized())
                QVERIFY2(order.indexOf(w) < order.indexOf(in), qPrintable(w->windowTitle()));
    }

    // Every ribbon button names its command (with the shortcut where it has one) and every menu
    // item says what it does; the status line shows it under the pointer, also after a restart.
    void ribbonAndMenuExplainThemselves() {
        test::TMailDesk d;
        d.Start();
        for (int round = 0; round < 2; ++round) {
            const auto& buttons = d.frame->Ribbon()->Buttons();
            QCOMPARE(buttons.size(), size_t(9));
            QStringList tips;
            for (TOwnerDrawButton* b : buttons) {
                tips << b->toolTip();
                QVERIFY2(!b->statusTip().isEmpty(), qPrintable(b->toolTip()));
            }
            QCOMPARE(tips.front(), QStringLiteral("New Letter"));
            QCOMPARE(tips[1], QStringLiteral("Create Reply (Ctrl+R)"));
            QCOMPARE(tips[3], QStringLiteral("Delete Letter (Alt+Del)"));
            QCOMPARE(tips.back(), QStringLiteral("Abort Phone Connection"));
            QCOMPARE(QSet<QString>(tips.begin(), tips.end()).size(), tips.size());
            Restart(d);
        }
        for (const auto& [command, action] : d.frame->Menu()->Actions())
            QVERIFY2(!action->statusTip().isEmpty(), qPrintable(action->text()));

        TOwnerDrawButton* fetch = d.frame->Ribbon()->Button(Cmd::FetchAll);
        QStatusTipEvent hover(fetch->statusTip());
        QApplication::sendEvent(fetch, &hover);
        QCOMPARE(d.frame->statusBar()->currentMessage(), fetch->statusTip());
        QVERIFY(d.frame->statusBar()->isVisible());
    }

    void everyHelpKeyHasAPage() {
        const char* keys[] = {"Desktop",
                              "Getting Started",
                              "Post Office",
                              "Address Book",
                              "Letter Window",
                              "New Letter Window",
                              "In Box",
                              "Out Box",
                              "Folders",
                              "Preferences Dialog",
                              "Mail Service Dialog",
                              "Mail User Dialog",
                              "Mail Poll Dialog",
                              "Backup Dialog",
                              "Restore Dialog",
                              "Carbon Copy Dialog"};
        for (const char* key : keys)
            QVERIFY2(THelpWindow::PageForKey(key) != QStringLiteral("index.html"), key);
    }

    // Help asked for from a modal dialog takes clicks while the dialog is open.
    void helpTakesClicksWhileAModalDialogRuns() {
        QDialog dialog;
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        THelpWindow help;
        help.Key("Carbon Copy Dialog");
        QTextBrowser* browser = help.Browser();
        QVERIFY(browser);
        QVERIFY(QTest::qWaitForWindowExposed(browser));
        struct Counter : QObject {
            int presses = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                presses += e->type() == QEvent::MouseButtonPress;
                return false;
            }
        } counter;
        browser->viewport()->installEventFilter(&counter);
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(counter.presses, 1);
        QCOMPARE(help.Page(), QStringLiteral("carbon-copy-dialog.html"));
        // Once the dialog is gone, help opens as a window of its own again.
        dialog.close();
        help.Key("Desktop");
        QVERIFY(help.Browser());
        QVERIFY(!help.Browser()->parentWidget());
    }
};

QTEST_MAIN(FrameTest)
#include "frame_test.moc"
