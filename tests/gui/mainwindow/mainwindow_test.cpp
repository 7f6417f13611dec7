// The empty main window: its title, every menu item with its id, text, state and accelerator,
// and the Qt message box's buttons and answers. Leaves screenshots in the build tree
// (screenshots/mainwindow.png, screenshots/lettermenu.png).
#include <unistd.h>
#include <QAbstractButton>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <cstdlib>

#include "app/commandids.h"
#include "app/win/mailapp.h"
#include "tests/support/tempdir.h"

using namespace tarnel;

// Looks at one running TMailApp through its Qt widgets, its menu object and its frame's command
// table. main builds and starts the application first and hands it to the test object, which keeps
// only a reference. Qt Test runs the private slots in the order they are declared, so they share
// one window and see what earlier slots left behind. No slot triggers a menu command, so EveryItem
// reads the command states as they stand after Start. The slot that opens a menu comes last.
class MainWindowTest : public QObject {
    Q_OBJECT
  public:
    explicit MainWindowTest(TMailApp& app) : app_(app) {}

  private slots:
    void TitleAndPopups() {
        QMainWindow* w = app_.MainWindow();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Tarnel Mail"));
        QStringList titles;
        for (QAction* a : w->menuBar()->actions())
            titles << a->text();
        // The order matters as well as the names: Screenshots takes the menu at index 2 to be the
        // Letter menu.
        QCOMPARE(titles, QStringList({"&File", "&Edit", "&Letter", "&Mail", "F&older", "&Window",
                                      "&Help"}));
        QCOMPARE(app_.Menu()->WindowMenu()->title(), QString("&Window"));
    }

    void EveryItem() {
        struct Item {
            int id;
            const char* text;
            bool enabled;
            const char* key;
        };
        // Text after a tab is only part of the label; key is the shortcut the action must really
        // carry. Exit shows Alt+F4 but has an empty key, so no shortcut is expected on it, while
        // Create Reply shows Ctrl+R and must also have it.
        const Item items[] = {
            {102, "&Letter...", true, ""},
            {107, "&Address Book...", true, ""},
            {108, "&Letter...", false, ""},
            {109, "&Address Book...", true, ""},
            {105, "&Backup...", true, ""},
            {106, "R&estore...", true, ""},
            {110, "&Print...", false, ""},
            {111, "P&rinter Setup...", true, ""},
            {104, "Pre&ferences...", true, ""},
            {103, "E&xit\tAlt+F4", true, ""},
            {24325, "&Undo\tAlt+Bksp", true, ""},
            {24320, "Cu&t\tShift+Del", true, ""},
            {24321, "&Copy\tCtrl+Ins", true, ""},
            {24322, "&Paste\tShift+Ins", true, ""},
            {24323, "De&lete\tDel", true, ""},
            {101, "&New...", true, ""},
            {201, "Create &Reply\tCtrl+R", false, "Ctrl+R"},
            {206, "&Forward\tCtrl+F", false, "Ctrl+F"},
            {207, "Edit &CC\tAlt+C", false, "Alt+C"},
            {202, "&Delete\tAlt+Del", false, "Alt+Del"},
            {203, "&To Desktop", false, ""},
            {204, "To &Outbox", false, ""},
            {205, "To Fo&lder...", false, ""},
            {208, "&Grab Address...\tAlt+G", false, "Alt+G"},
            {301, "Deliver &Letter", false, ""},
            {302, "Deliver &Out Box", false, ""},
            {303, "&Fetch...", true, ""},
            {304, "Fetch from &Default", true, ""},
            {306, "Fetch from &All", true, ""},
            {307, "&Poll...", true, ""},
            {305, "A&bort Phone Connection...", false, ""},
            {401, "&New...", true, ""},
            {402, "&Delete", false, ""},
            {403, "&Rename...", false, ""},
            {24337, "&Cascade", true, ""},
            {24336, "&Tile", true, ""},
            {24335, "Arrange &Icons", true, ""},
            {1002, "On &Contents", true, ""},
            {998, "On Conte&xt\tF1", true, "F1"},
            {1003, "On &Desktop", true, ""},
            {1004, "Getting &Started", true, ""},
            {1005, "How to Use &Help", true, ""},
            {1001, "&About Tarnel Mail...", true, ""},
        };
        // The loop below finds only missing items. Comparing the count first also catches an
        // action that has no row here.
        QCOMPARE(app_.Menu()->Actions().size(), std::size(items));
        for (const Item& it : items) {
            // Actions are found by object name, "id201" for Create Reply. A miss gives null, and
            // the QVERIFY2 leaves the slot before the pointer is used.
            QAction* a = app_.MainWindow()->findChild<QAction*>(QString("id%1").arg(it.id));
            QVERIFY2(a, qPrintable(QString::number(it.id)));
            QCOMPARE(a->data().toInt(), it.id);
            QCOMPARE(a->text(), QString(it.text));
            // The frame's state table starts as the menu resource says; an item whose work is
            // not built yet stays grayed on top of that.
            QVERIFY2(app_.Frame()->CommandEnabled(it.id) == it.enabled, it.text);
            // Checked in one direction only: Print (110) must not be enabled, but Letter (102)
            // passes either way.
            if (a->isEnabled()) QVERIFY(it.enabled);
            QCOMPARE(a->shortcut(), QKeySequence(QString(it.key)));
        }
    }

    void MessageBoxAnswersWithTheButtonPressed() {
        TQtMessageBox box(app_.MainWindow());
        QString seenTitle, seenText;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        int buttons = 0;
        // Show blocks until the box is answered, so the answer is queued beforehand and runs
        // inside the box's own event loop. The values are copied out before the click ends the box
        // and compared after Show returns, because a failed QCOMPARE in the lambda would leave
        // only the lambda.
        QTimer::singleShot(0, [&] {
            auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!mb) return;
            seenTitle = mb->windowTitle();
            seenText = mb->text();
            seenIcon = mb->icon();
            buttons = mb->buttons().size();
            mb->button(QMessageBox::No)->click();
        });
        // A Windows-1252 byte (0xE9) in the text is shown as the character it stands for.
        MsgResult r = box.Show("Delete caf\xE9?", "Please Confirm:", MB::YesNo | MB::IconQuestion);
        QCOMPARE(r, MsgResult::No);
        QCOMPARE(seenTitle, QString("Please Confirm:"));
        // The single byte E9 that went in is the same character as the UTF-8 pair C3 A9 expected
        // here.
        QCOMPARE(seenText, QString::fromUtf8("Delete caf\xC3\xA9?"));
        QCOMPARE(seenIcon, QMessageBox::Question);
        QCOMPARE(buttons, 2);
    }

    void Screenshots() {
        QDir().mkpath(TARNEL_BINARY_DIR "/screenshots");
        QMainWindow* w = app_.MainWindow();
        QVERIFY(w->grab().save(TARNEL_BINARY_DIR "/screenshots/mainwindow.png"));
        QMenu* letter = w->menuBar()->actions().at(2)->menu();
        // popup wants global coordinates and returns at once, so the short wait lets the event
        // loop paint the menu before it is grabbed.
        letter->popup(w->mapToGlobal(QPoint(60, 20)));
        QTest::qWait(50);
        QVERIFY(letter->grab().save(TARNEL_BINARY_DIR "/screenshots/lettermenu.png"));
        letter->hide();
    }

  private:
    TMailApp& app_;
};

int main(int argc, char** argv) {
    // Declared before the application, so it is destroyed after it. The environment and the
    // current directory must both be set before TMailApp is constructed.
    test::TTempDir config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    // The data directory is the current one: keep the program's files out of the build tree.
    if (::chdir(config.Path().c_str()) != 0) return 1;
    // The application sees only the program name. Test options such as a slot name go to qExec
    // alone, whose result, the number of failures, becomes the exit code.
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    TMailApp app(appArgc, appArgv);
    app.Start();
    MainWindowTest t(app);
    return QTest::qExec(&t, argc, argv);
}

#include "mainwindow_test.moc"
