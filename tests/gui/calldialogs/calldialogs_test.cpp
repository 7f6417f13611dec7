// The dialogs around a call: the compile dialog during a real compile, the abort question, the
// got-mail dialog closing itself, the Fetch... selection and the polling options with their
// profile keys.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <fstream>

#include "app/win/helpsystem.h"
#include "exchange/compiledscript.h"
#include "exchange/compilescript.h"
#include "exchange/pollschedule.h"
#include "exchange/win/commcanceldialog.h"
#include "exchange/win/compiledialog.h"
#include "exchange/win/gotmaildialog.h"
#include "exchange/win/pollingdialog.h"
#include "exchange/win/qtcompileprogress.h"
#include "exchange/win/qtexchangedialogs.h"
#include "platform/settings.h"
#include "tests/support/recordingmessagebox.h"
#include "tests/support/tempdir.h"

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Looks a control up by its object name, so id 104 finds the child named "id104". The result is
// null when no child has both that name and the type W, so the caller has to pass the widget class
// that goes with the id.
template <class W>
W* Control(QWidget* dialog, int id) {
    return dialog->findChild<W*>(QStringLiteral("id%1").arg(id));
}

// Passes every step on to the program's compile progress and notes what its dialog showed.
class TWatchedProgress final : public ICompileProgress {
  public:
    // The call is passed on before the step is noted, so the cursor recorded is the one in force
    // afterwards; -1 stands for no override cursor at all.
    void SetBusy(bool busy) override {
        qt.SetBusy(busy);
        steps << QStringLiteral("busy %1 cursor %2")
                     .arg(busy)
                     .arg(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                         : -1);
    }
    void Open(std::string_view file) override {
        qt.Open(file);
        steps << QStringLiteral("open ") + Text(101);
    }
    // Notes what labels 102 and 103 hold after the update rather than the arguments, so a dialog
    // that failed to display a state would spoil the recorded steps.
    void Show(std::string_view state, int line) override {
        qt.Show(state, line);
        steps << Text(102) + QStringLiteral(" @") + Text(103);
    }
    void Close() override {
        qt.Close();
        steps << QStringLiteral("close");
    }
    // Gives "<no dialog>" when the dialog or the label is absent, and also when the dialog exists
    // but is hidden, so a recorded text proves it was on screen.
    QString Text(int id) const {
        QLabel* l = qt.Dialog() ? Control<QLabel>(qt.Dialog(), id) : nullptr;
        return l && qt.Dialog()->isVisible() ? l->text() : QStringLiteral("<no dialog>");
    }
    TQtCompileProgress qt;
    QStringList steps;
};

// Notes the help calls in order instead of opening anything, so a test can compare the whole
// sequence.
class THelp final : public IHelpSystem {
  public:
    void Contents() override { calls << "contents"; }
    void Key(const std::string& key) override { calls << "key " + QString::fromStdString(key); }
    void HelpOnHelp() override { calls << "helponhelp"; }
    void Quit() override { calls << "quit"; }
    QStringList calls;
};

// Runs `act` on the modal dialog once it shows.
void WhenModal(std::function<void(QWidget*)> act) {
    // The timer fires only from an event loop, so this has to be called before the blocking call
    // that opens the dialog; the dialog's own loop then serves it.
    QTimer::singleShot(0, [act] {
        QWidget* w = QApplication::activeModalWidget();
        // Posts itself again instead of waiting here, because the dialog cannot appear until
        // control goes back to the event loop.
        if (!w) return WhenModal(act);
        act(w);
    });
}

}  // namespace

class CallDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void CompileShowsEachStateWithTheBusyCursor() {
        TTempDir dir;
        const std::string path = dir.File("svc.scr");
        std::ofstream(path) << "; a service\nBegin Start\n  Cr\n  When 'x' Goto Second\nEnd\n"
                               "Format\nFrom: $NAME$\\n\nEndformat\nBegin Second\n  Exit\nEnd\n";
        TWatchedProgress progress;
        TCompiledScript script;
        TCompileOptions options;
        options.progress = &progress;
        QVERIFY(CompileScript(path, script, options).ready);
        const QStringList expected{QStringLiteral("busy 1 cursor %1").arg(int(Qt::WaitCursor)),
                                   "open " + QString::fromStdString(path),
                                   // the line count as the compiler has it then
                                   "Start @3", "<format> @6", "Second @10", "close",
                                   "busy 0 cursor -1"};
        // Joined into one string so that a failure prints both sequences whole, not just the first
        // differing step.
        QCOMPARE(progress.steps.join(" | "), expected.join(" | "));
        QVERIFY(!progress.qt.Dialog());
    }

    void AbortQuestionAnswersOnce_data() {
        QTest::addColumn<int>("button");  // 0: the window closed
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes-aborts") << int(TCommCancelDialog::kYes) << true;
        QTest::newRow("no-goes-on") << int(TCommCancelDialog::kNo) << false;
        QTest::newRow("closed-window-is-no") << 0 << false;
    }
    void AbortQuestionAnswersOnce() {
        QFETCH(int, button);
        QFETCH(bool, answer);
        QWidget main;
        main.show();
        QList<bool> answers;
        // The test never deletes the dialog; the QPointer turns null once the dialog has deleted
        // itself.
        QPointer<TCommCancelDialog> d =
            new TCommCancelDialog(&main, [&](bool yes) { answers << yes; });
        d->show();
        QCOMPARE(d->windowTitle(), QStringLiteral("Warning:"));
        if (button)
            QTest::mouseClick(Control<QPushButton>(d, button), Qt::LeftButton);
        else
            d->close();
        QTRY_VERIFY(!d);
        // Comparing the whole list fails on a missing answer as well as on a second one, such as
        // one more from the window closing after a button was clicked.
        QCOMPARE(answers, QList<bool>{answer});
    }

    void GotMailSaysHowManyAndClosesItself() {
        QWidget main;
        main.show();
        TRecordingMessageBox box;
        TQtExchangeDialogs dialogs(&main, box);
        dialogs.ShowGotMail(3);
        QPointer<TGotMailDialog> d = dialogs.GotMailDialog();
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("Tarnel Mail"));
        QCOMPARE(Control<QLabel>(d, TGotMailDialog::kText)->text(),
                 QStringLiteral("YOU HAVE MAIL: \n\n3 letters received."));
        QCOMPARE(d->Timer()->interval(), 10000);
        QVERIFY(d->Timer()->isActive());
        // Ten seconds is longer than the five that QTRY_VERIFY waits by default, so the delay is
        // cut to 30 ms once the real interval has been checked.
        d->SetCloseAfter(30);
        QTRY_VERIFY(!d);
    }

    void FetchChoosesAmongTheServices_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("chosen");  // {"<cancelled>"} for none
        QTest::newRow("ok-with-second") << 1 << QStringList{"Beta"};
        QTest::newRow("fetch-all") << 104 << QStringList{"Alpha", "Beta", "Gamma"};
        QTest::newRow("cancel") << 2 << QStringList{"<cancelled>"};
    }
    void FetchChoosesAmongTheServices() {
        QFETCH(int, button);
        QFETCH(QStringList, chosen);
        TRecordingMessageBox box;
        TQtExchangeDialogs dialogs(nullptr, box);
        QString caption, allText;
        // Set up before ChooseServices, which does not return until the dialog is answered; the
        // locals captured by reference are therefore still alive when this runs.
        WhenModal([&](QWidget* w) {
            caption = w->windowTitle();
            allText = Control<QPushButton>(w, 104)->text();
            // Beta is selected in all three cases, so Fetch All has to return more than the
            // selection and Cancel has to drop it.
            Control<QListWidget>(w, 101)->item(1)->setSelected(true);
            Control<QPushButton>(w, button)->click();
        });
        auto got = dialogs.ChooseServices({"Alpha", "Beta", "Gamma"});
        QCOMPARE(caption, QStringLiteral("Fetch Mail From:"));
        QCOMPARE(allText, QStringLiteral("Fetch &All"));
        QStringList names;
        // The marker keeps a cancelled dialog apart from one accepted with nothing chosen, which
        // would leave the list empty.
        if (!got) names << "<cancelled>";
        for (const auto& n : got.value_or(std::vector<std::string>{}))
            names << QString::fromStdString(n);
        QCOMPARE(names, chosen);
    }

    void PollingOptionsRoundTripTheKeys() {
        TTempDir dir;
        TSettings settings{TProfile(dir.File("t.ini"))};
        settings.WriteInt(Setting::PollFetchDefault, 7);  // written by hand: no choice of its own
        settings.WriteInt(Setting::PollFetchAll, 2000);   // beyond the last choice
        settings.WriteInt(Setting::PollAnnounce, 1);
        TPollSchedule schedule;
        schedule.SetIntervals(7, 2000);
        const uint32_t now = 1700000000u;
        THelp help;
        TRecordingMessageBox box;

        {  // Cancel changes nothing.
            TPollingDialog d(nullptr, settings, schedule, now, &box, &help);
            // Moves the choice first, so that a Cancel which still saved would change the 7
            // checked below.
            Control<QComboBox>(&d, TPollingDialog::kFetchDefault)->setCurrentIndex(3);
            Control<QPushButton>(&d, 2)->click();
            QCOMPARE(settings.GetInt(Setting::PollFetchDefault), 7);
            QCOMPARE(schedule.DefaultMinutes(), int16_t(7));
            QCOMPARE(help.calls, QStringList{});
        }

        TPollingDialog d(nullptr, settings, schedule, now, &box, &help);
        QCOMPARE(d.windowTitle(), QStringLiteral("Polling Options:"));
        auto* def = Control<QComboBox>(&d, TPollingDialog::kFetchDefault);
        auto* all = Control<QComboBox>(&d, TPollingDialog::kFetchAll);
        auto* announce = Control<QCheckBox>(&d, TPollingDialog::kAnnounce);
        QCOMPARE(def->count(), 14);
        // The stored 7 is shown as the 5 minute choice, while 2000 leaves the other box with
        // nothing selected.
        QCOMPARE(def->currentText(), QStringLiteral("5 min"));
        QCOMPARE(all->currentIndex(), -1);
        QVERIFY(announce->isChecked());

        Control<QPushButton>(&d, TPollingDialog::kHelp)->click();
        // 12 hours is 720 minutes, the value expected in the profile and the schedule below.
        all->setCurrentIndex(all->findText(QStringLiteral("12 hours")));
        announce->setChecked(false);
        Control<QPushButton>(&d, 1)->click();

        QCOMPARE(d.result(), int(QDialog::Accepted));
        // This box was not touched, yet OK writes the choice it showed, so the 7 becomes 5.
        QCOMPARE(settings.Profile().GetString("Polling", "FetchDefault", "", 16), std::string("5"));
        QCOMPARE(settings.Profile().GetString("Polling", "FetchAll", "", 16), std::string("720"));
        QCOMPARE(settings.Profile().GetString("Polling", "Announce", "", 16), std::string("0"));
        QCOMPARE(schedule.DefaultMinutes(), int16_t(5));
        QCOMPARE(schedule.AllMinutes(), int16_t(720));
        // The next times count from the `now` given to the dialog, in seconds: 5 * 60 puts the
        // default fetch at 1700000300, and 720 * 60 puts the other at 1700043200.
        QCOMPARE(schedule.NextDefault(), now + 5 * 60);
        QCOMPARE(schedule.NextAll(), now + 720 * 60);
        // The cancelled dialog added no call, so "quit" comes only from the dialog whose Help was
        // used.
        QCOMPARE(help.calls, (QStringList{"key Mail Poll Dialog", "quit"}));
        QVERIFY(box.shown.empty());
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CallDialogsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "calldialogs_test.moc"
