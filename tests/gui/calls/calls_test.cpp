// Calls from the program's Mail commands against `tarnel host` on a pseudo-terminal: Fetch from
// Default and Deliver Out Box end with the letters filed and the command states back, the call's
// window there while it runs; an abort in the middle of a ZMODEM download (the Abort command, and
// closing the frame, each answered yes) leaves every data file readable, files nothing half
// received and hangs the modem up, answered no lets it finish; faults of the line and the host
// show the modem's message when attended and nothing unattended; a polled fetch shows its window
// and announces its letters; the call's window, restored during a download, shows the transfer
// (photographed); Fetch... over telnet (a telnet:// port) files the host's letter;
// `tarnelmail -deliverOutBox -exit` delivers and ends by itself.
//
// A call's receive loop runs inside the event loop, so what a test does during a call it does
// from a timer, which the call's waits serve.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/commandids.h"
#include "app/win/mailapp.h"
#include "app/win/mainframe.h"
#include "app/win/mdiclient.h"
#include "cpp_all/transferrunner.h"
#include "cpp_all/win/transferwnd.h"
#include "exchange/mailexchange.h"
#include "exchange/scriptwindow.h"
#include "exchange/win/callwindow.h"
#include "exchange/win/commcanceldialog.h"
#include "exchange/win/gotmaildialog.h"
#include "exchange/win/terminalpane.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/infoserv.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "store/desk.h"
#include "store/letter.h"
#include "store/letterfile.h"
#include "tests/support/ptypeer.h"
#include "tests/support/serviceplace.h"
#include "tests/support/tempdir.h"

using namespace tarnel;
namespace fs = std::filesystem;

namespace {

const char* kFirst = "From: ann@example\nSubject: First letter\n\nHello, Ann here.\n";
const char* kSecond = "From: carol@example\nSubject: Second\n\nBye for now.\n";
constexpr int kCallMs = 60000;

// The test's place: its data directory is the program's current directory.
using TPlace = test::TServicePlace;

// The system clock, moved on by hand: a test jumps it to the next minute of polling instead of
// waiting for it.
class TShiftedClock final : public IClock {
  public:
    uint32_t TickCount() const override { return SystemClock().TickCount() + shiftMs_; }
    uint32_t Now() const override { return SystemClock().Now() + shiftMs_ / 1000; }
    void Advance(uint32_t ms) { shiftMs_ += ms; }

  private:
    uint32_t shiftMs_ = 0;
};

}  // namespace

class CallsTest : public QObject {
    Q_OBJECT
  public:
    CallsTest(TMailApp& app, TPlace& place, TShiftedClock& clock)
        : app_(app), place_(place), clock_(clock) {}

  private slots:
    void cleanup() {
        // What a test left watching stops with it.
        for (QTimer* t :
             findChildren<QTimer*>(QStringLiteral("during"), Qt::FindDirectChildrenOnly))
            delete t;
        StopHost();
        if (!settings_.empty()) test::WriteFileBytes(place_.Data("tarnelmail.ini"), settings_);
        settings_.clear();
    }

    void fetchFromDefaultFilesTheHostsLetters() {
        place_.Tmp().Write("mailbox/mail0001.txt", kFirst);
        place_.Tmp().Write("mailbox/mail0002.txt", kSecond);
        StartHost();
        const size_t before = Letters(TDesk::kInBoxFile).size();
        bool busyShown = false;
        QPointer<TCallWindow> callWindow;
        bool minimised = false;
        During([&] {
            busyShown = Frame()->CommandShown(Cmd::AbortCall) &&
                        !Frame()->CommandShown(Cmd::Preferences) &&
                        !Frame()->CommandShown(Cmd::FetchAll);
            for (QMdiSubWindow* w : Frame()->Client()->subWindowList())
                if (auto* c = qobject_cast<TCallWindow*>(w)) {
                    callWindow = c;
                    minimised = c->isMinimized();
                }
            return true;
        });
        Frame()->Command(Cmd::FetchDefault);
        WaitForTheRun();
        QVERIFY(busyShown);
        // The call had its window, minimised, and it has gone with the call.
        QVERIFY(minimised);
        QTRY_VERIFY(!callWindow);
        QTRY_VERIFY(Frame()->CommandShown(Cmd::Preferences));
        QVERIFY(!Frame()->CommandShown(Cmd::AbortCall));
        QVERIFY(Frame()->CommandShown(Cmd::FetchDefault));
        auto in = Letters(TDesk::kInBoxFile);
        QCOMPARE(in.size(), before + 2);
        QCOMPARE(in[before]->Subject(), std::string("First letter"));
        QCOMPARE(in[before + 1]->Subject(), std::string("Second"));
        QCOMPARE(in[before]->Status(), LetterStatus::Received);
        // The desktop was saved once the call was over.
        QTRY_VERIFY(fs::exists(place_.Data("_mail.dsk")));
    }

    void deliverOutBoxSendsEveryLetter() {
        TDesk& desk = *Frame()->Services().desk;
        for (const char* subject : {"One", "Two"}) {
            auto letter = std::make_unique<TLetter>();
            const TInfoServ* zed = Office().FindByName("Zed");
            letter->SetEntry(0, "demo@demo.example", "Demo User", zed, nullptr);
            letter->SetEntry(1, "bob@example", "Bob", zed, nullptr);
            letter->SetSubject(subject);
            letter->SetText(std::string("Text of ") + subject + "\r\n");
            letter->SetStatus(LetterStatus::New);
            letter->SetDate(1700000000);
            QVERIFY(desk.AddToOutBox(letter));
        }
        QTRY_VERIFY(Frame()->CommandShown(Cmd::DeliverOutBox));
        const size_t sentBefore = Count(Letters(TDesk::kInBoxFile), LetterStatus::Sent);
        StartHost();
        Frame()->Command(Cmd::DeliverOutBox);
        WaitForTheRun();
        QVERIFY(Letters(TDesk::kOutBoxFile).empty());
        QCOMPARE(Count(Letters(TDesk::kInBoxFile), LetterStatus::Sent), sentBefore + 2);
        std::vector<std::string> got;
        for (const auto& e : fs::directory_iterator(place_.Tmp() / "delivered"))
            if (e.path().filename().string().starts_with("letter"))
                got.push_back(test::ReadFileBytes(e.path()));
        std::sort(got.begin(), got.end());
        QCOMPARE(got.size(), size_t(2));
        QVERIFY2(got[0].find("Subject: One") != std::string::npos, got[0].c_str());
        QVERIFY2(got[1].find("Text of Two") != std::string::npos, got[1].c_str());
        QTRY_VERIFY(!Frame()->CommandShown(Cmd::DeliverOutBox));
    }

    // The abort question against the call manager while a ZMODEM download runs: the Abort
    // command and closing the frame both ask "You are still online, abort the connection?",
    // modal to the main window. Yes ends the call: every data file reads, nothing half received
    // is filed, the modem is hung up. No lets the download go on to its end.
    void abortDuringADownload_data() {
        QTest::addColumn<bool>("byClosing");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("letterBytes");
        // About 40 seconds of line time at 19,200 bit/s, cut short by the yes.
        QTest::newRow("abort-command") << false << true << 75000;
        QTest::newRow("closing-the-frame") << true << true << 75000;
        QTest::newRow("abort-command-answered-no") << false << false << 12000;
    }
    void abortDuringADownload() {
        QFETCH(bool, byClosing);
        QFETCH(bool, yes);
        QFETCH(int, letterBytes);
        const std::string xs(50, 'x');
        std::string body;
        for (int i = 0; i < letterBytes / 50; ++i)
            body += xs + "\n";
        place_.Mailbox("mail0001.txt", "From: big@example\nSubject: Big\n\n" + body);
        StartHost({"--speed", "19200"});
        const size_t before = Letters(TDesk::kInBoxFile).size();
        bool acted = false, refused = false, asked = false, modal = false, stillReceiving = false;
        During([&] {
            TScriptWindow* w = app_.Exchange()->CurrentWindow();
            if (!w || w->State() != CommState::Receiving) return false;
            acted = true;
            if (byClosing)
                refused = !Frame()->close();
            else
                Frame()->Command(Cmd::AbortCall);
            return true;
        });
        During([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* question = qobject_cast<TCommCancelDialog*>(top);
                if (!question || !question->isVisible()) continue;
                modal = QApplication::activeModalWidget() == question;
                TScriptWindow* w = app_.Exchange()->CurrentWindow();
                stillReceiving = w && w->State() == CommState::Receiving;
                for (auto* b : question->findChildren<QPushButton*>())
                    if (b->text() == QLatin1String(yes ? "&Y" : "&N")) {
                        asked = true;
                        b->click();
                        return true;
                    }
            }
            return false;
        });
        QElapsedTimer t;
        t.start();
        Frame()->Command(Cmd::FetchDefault);
        WaitForTheRun();
        QVERIFY(acted);
        QVERIFY(asked);
        // The question waits for its answer while the file goes on moving.
        QVERIFY(modal);
        QVERIFY(stillReceiving);
        QVERIFY(!QApplication::activeModalWidget());
        if (byClosing) {
            // The close was refused while online; the frame stays.
            QVERIFY(refused);
            QVERIFY(Frame()->isVisible());
        }
        QVERIFY(!fs::exists(place_.Data("mail.tmp")));
        QVERIFY(DataFilesRead());
        if (!yes) {
            auto in = Letters(TDesk::kInBoxFile);
            QCOMPARE(in.size(), before + 1);
            QCOMPARE(in.back()->Subject(), std::string("Big"));
            const std::string& text = in.back()->Text();
            // Every line of the letter came.
            int lines = 0;
            for (size_t at = text.find(xs); at != std::string::npos; at = text.find(xs, at + 50))
                ++lines;
            QCOMPARE(lines, letterBytes / 50);
            QTRY_VERIFY(Frame()->CommandShown(Cmd::FetchDefault));
            return;
        }
        QVERIFY(t.elapsed() < 30000);
        // Nothing half received is filed.
        QCOMPARE(Letters(TDesk::kInBoxFile).size(), before);
        // The modem was hung up: the port closed with DTR low (a pseudo-terminal has no DTR, so
        // the host sees its device closed).
        QTRY_VERIFY_WITH_TIMEOUT(HostLog().find("device closed") != std::string::npos ||
                                     HostLog().find("hung up") != std::string::npos,
                                 10000);
        QTRY_VERIFY(Frame()->CommandShown(Cmd::FetchDefault));
        fs::remove(place_.Tmp() / "mailbox/mail0001.txt");
    }

    // The call's window in the frame while a ZMODEM download runs, restored as a user would: its
    // caption is the transfer's, the strip above the terminal shows the file moving, the pane
    // keeps the line's text from before the transfer. Photographed for a look
    // (build/screenshots/program-call-transfer.png).
    void callWindowShowsTheDownload() {
        std::string body;
        while (body.size() < 24000)
            body += "A line of a long letter, so that its download takes a few seconds.\n";
        place_.Mailbox("mail0001.txt", "From: long@example\nSubject: Long\n\n" + body);
        StartHost({"--speed", "38400"});
        const size_t before = Letters(TDesk::kInBoxFile).size();
        QPointer<TCallWindow> window;
        QElapsedTimer restored;
        QString title, figures, pane;
        bool stripShown = false, barMoved = false, saved = false;
        During([&] {
            TScriptWindow* core = app_.Exchange()->CurrentWindow();
            if (!core || core->State() != CommState::Receiving) return false;
            if (!window) {
                if (core->Runner().Status().byteCount < 4096) return false;
                for (QMdiSubWindow* w : Frame()->Client()->subWindowList())
                    if (auto* c = qobject_cast<TCallWindow*>(w)) window = c;
                if (!window) return false;
                window->showNormal();
                window->resize(560, 340);
                Frame()->Client()->setActiveSubWindow(window);
                restored.start();
                return false;
            }
            if (restored.elapsed() < 3 * TTransferWnd::kRepaintMs) return false;
            TTransferWnd* strip = window->Transfer();
            title = window->windowTitle();
            stripShown = strip->isVisible();
            auto* bar = strip->findChild<QProgressBar*>(QStringLiteral("TransferBar"));
            barMoved = bar && bar->maximum() > 0 && bar->value() > 0;
            figures = strip->findChild<QLabel*>(QStringLiteral("TransferFigures"))->text();
            pane = window->Pane()->toPlainText();
            QDir().mkpath(TARNEL_BINARY_DIR "/screenshots");
            saved =
                Frame()->grab().save(TARNEL_BINARY_DIR "/screenshots/program-call-transfer.png");
            return true;
        });
        Frame()->Command(Cmd::FetchDefault);
        WaitForTheRun();
        QVERIFY2(title.startsWith(QStringLiteral("Zmodem: receive")), qPrintable(title));
        QVERIFY(stripShown);
        QVERIFY(barMoved);
        QVERIFY2(figures.contains(QStringLiteral(" left")), qPrintable(figures));
        QVERIFY2(pane.contains(QStringLiteral("CONNECT")), qPrintable(pane));
        QVERIFY(saved);
        QTRY_VERIFY(!window);
        auto in = Letters(TDesk::kInBoxFile);
        QCOMPARE(in.size(), before + 1);
        QCOMPARE(in.back()->Subject(), std::string("Long"));
        fs::remove(place_.Tmp() / "mailbox/mail0001.txt");
    }

    // Faults of the line and the host through the program. An attended call shows the modem's
    // message (none where the script's own time-out ends the call); the same call unattended (as
    // polling and the command line run it) shows nothing. Either way no letter is filed and every
    // data file reads.
    void faultsShowTheirMessageOnlyWhenAttended_data() {
        QTest::addColumn<QStringList>("host");
        QTest::addColumn<bool>("attended");
        QTest::addColumn<QString>("message");
        const QString dialing = QStringLiteral("Dialing failed");
        const QString carrier = QStringLiteral("Unexpected loss of carrier, modem offline");
        const QStringList busy{"--busy", "5"}, noTone{"--no-dialtone"},
            drop{"--drop-after", "45", "--hangup-closes"}, silent{"--silent"};
        QTest::newRow("busy") << busy << true << dialing;
        QTest::newRow("busy-unattended") << busy << false << QString();
        QTest::newRow("no-dial-tone") << noTone << true << dialing;
        QTest::newRow("no-dial-tone-unattended") << noTone << false << QString();
        QTest::newRow("carrier-lost-at-login") << drop << true << carrier;
        QTest::newRow("carrier-lost-at-login-unattended") << drop << false << QString();
        QTest::newRow("host-silent") << silent << true << QString();
        QTest::newRow("host-silent-unattended") << silent << false << QString();
    }
    void faultsShowTheirMessageOnlyWhenAttended() {
        QFETCH(QStringList, host);
        QFETCH(bool, attended);
        QFETCH(QString, message);
        place_.Mailbox("mail0001.txt", kFirst);
        std::vector<std::string> extra;
        for (const QString& a : host)
            extra.push_back(a.toStdString());
        StartHost(extra);
        QStringList shown;
        bool started = false;
        During([&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown << box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(QMessageBox::Ok)->click();
            }
            return started && !app_.Exchange()->Busy();
        });
        const size_t before = Letters(TDesk::kInBoxFile).size();
        if (attended)
            Frame()->Command(Cmd::FetchDefault);
        else
            QVERIFY(app_.Exchange()->FetchFromDefault(true, true));
        started = true;
        WaitForTheRun();
        QTest::qWait(100);
        QCOMPARE(shown, message.isEmpty() ? QStringList()
                                          : QStringList{QStringLiteral("Modem Error:|") + message});
        QCOMPARE(Letters(TDesk::kInBoxFile).size(), before);
        QVERIFY(DataFilesRead());
        QTRY_VERIFY(Frame()->CommandShown(Cmd::FetchDefault));
        fs::remove(place_.Tmp() / "mailbox/mail0001.txt");
    }

    // A polled fetch starts from the idle tick once its minute has come: it shows the call's
    // window like any other call, and with Announce set the got-mail dialog says how many letters
    // came; the dialog closes by itself (after 10 seconds; shortened here).
    void polledCallShowsItsWindowAndAnnounces() {
        place_.Mailbox("mail0001.txt", kFirst);
        place_.Mailbox("mail0002.txt", kSecond);
        StartHost();
        TMailExchange& exchange = *app_.Exchange();
        app_.Settings().WriteInt(Setting::PollFetchDefault, 1);
        app_.Settings().WriteInt(Setting::PollAnnounce, 1);
        exchange.ReadPollSettings(clock_.Now());
        const size_t before = Letters(TDesk::kInBoxFile).size();
        QPointer<TCallWindow> callWindow;
        During([&] {
            for (QMdiSubWindow* w : Frame()->Client()->subWindowList())
                if (auto* c = qobject_cast<TCallWindow*>(w)) callWindow = c;
            return !callWindow.isNull();
        });
        // Idle for a while within the minute: nothing starts.
        QVERIFY(!IdleUntil([&] { return exchange.Busy(); }, 300));
        clock_.Advance(61000);
        QVERIFY(IdleUntil([&] { return exchange.Busy(); }, 5000));
        QVERIFY(callWindow);
        QVERIFY(callWindow->windowTitle().startsWith(QStringLiteral("Dialing Zed")));
        WaitForTheRun();
        app_.Settings().WriteInt(Setting::PollFetchDefault, 0);
        exchange.ReadPollSettings(clock_.Now());
        QCOMPARE(Letters(TDesk::kInBoxFile).size(), before + 2);
        QPointer<TGotMailDialog> dialog;
        QTRY_VERIFY((dialog = qobject_cast<TGotMailDialog*>(QApplication::activeModalWidget())));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("id34"))->text(),
                 QStringLiteral("YOU HAVE MAIL: \n\n2 letters received."));
        QVERIFY(dialog->Timer()->isActive());
        QCOMPARE(dialog->Timer()->interval(), TGotMailDialog::kCloseMs);
        dialog->SetCloseAfter(50);
        QTRY_VERIFY(!dialog);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The same host served over telnet, its service's port a telnet:// address (the virtual
    // modem): Fetch... with the service chosen files the host's letter, and while the call runs
    // its window shows the modem's connection and the host's prompt.
    void fetchOverTelnetFromTheFetchDialog() {
        place_.Mailbox("mail0001.txt", kFirst);
        const std::string at = place_.StartNetHost();
        QVERIFY2(!at.empty(), HostLog().c_str());
        settings_ = test::ReadFileBytes(place_.Data("tarnelmail.ini"));
        place_.Settings("DefService=Zed\nRedialCount=0\n", "telnet://" + at);
        const size_t before = Letters(TDesk::kInBoxFile).size();
        bool chosen = false;
        During([&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* list =
                dialog ? dialog->findChild<QListWidget*>(QStringLiteral("id101")) : nullptr;
            if (!list) return false;
            const auto items = list->findItems(QStringLiteral("Zed"), Qt::MatchExactly);
            if (items.isEmpty()) return false;
            list->clearSelection();
            items[0]->setSelected(true);
            dialog->findChild<QPushButton*>(QStringLiteral("id1"))->click();
            chosen = true;
            return true;
        });
        QString seen;
        During([&] {
            for (QMdiSubWindow* w : Frame()->Client()->subWindowList())
                if (auto* c = qobject_cast<TCallWindow*>(w)) seen = c->Pane()->toPlainText();
            return seen.contains(QStringLiteral("login: "));
        });
        Frame()->Command(Cmd::Fetch);
        QTRY_VERIFY(chosen);
        WaitForTheRun();
        QVERIFY2(seen.contains(QStringLiteral("CONNECT 115200")), qPrintable(seen));
        auto in = Letters(TDesk::kInBoxFile);
        QCOMPARE(in.size(), before + 1);
        QCOMPARE(in.back()->Subject(), std::string("First letter"));
        QCOMPARE(in.back()->Status(), LetterStatus::Received);
        QVERIFY(HostLog().find("call connected") != std::string::npos);
        QTRY_VERIFY(Frame()->CommandShown(Cmd::FetchDefault));
    }

    // Fetch... and Poll... open their dialogs over the frame; cancelled, they start nothing.
    void dialogCommandsOpenTheirDialogs_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("caption");
        QTest::newRow("fetch") << int(Cmd::Fetch) << QStringLiteral("Fetch Mail From:");
        QTest::newRow("poll") << int(Cmd::Poll) << QStringLiteral("Polling Options:");
    }
    void dialogCommandsOpenTheirDialogs() {
        QFETCH(int, command);
        QFETCH(QString, caption);
        QVERIFY(Frame()->CommandShown(command));
        QString seen;
        During([&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return false;
            seen = dialog->windowTitle();
            dialog->reject();
            return true;
        });
        Frame()->Command(command);
        QCOMPARE(seen, caption);
        QVERIFY(!app_.Exchange()->Busy());
    }

    void commandLineDeliversAndExits() {
        // A data directory of its own, made by `tarnel demo` (two letters in its Out Box).
        const std::string dir = place_.Tmp() / "demo";
        const std::string tool = std::getenv("TARNEL_TOOL");
        test::TPtyPeer demo;
        QVERIFY(
            demo.Start({tool, "demo", dir, std::string(TARNEL_SOURCE_DIR) + "/examples/scripts"},
                       nullptr, place_.Tmp().Path()));
        QCOMPARE(demo.Wait(30000), 0);
        test::WriteFileBytes(dir + "/tarnelmail.ini",
                             "[Ports]\nCOM1=" + (place_.Tmp() / "modem") +
                                 "\n[TarnelMail]\nAlwaysFetch=0\nRedialCount=0\n");
        StartHost();
        const size_t before = Delivered();
        const char* program = std::getenv("TARNELMAIL");
        QVERIFY(program);
        test::TPtyPeer peer;
        QVERIFY(
            peer.Start({program, "-profile", dir + "/tarnelmail.ini", "-deliverOutBox", "-exit"},
                       nullptr, dir, place_.Tmp() / "program.err"));
        int status = peer.Wait(90000);
        if (status < 0) peer.Kill();
        QVERIFY2(status == 0, (place_.Tmp().Read("program.err") + HostLog()).c_str());
        QCOMPARE(Delivered(), before + 2);
        TIdxCollTInfoServ office;
        TPasswordVault vault;
        LoadPostOffice(office, dir + "/" + kPostOfficeFile, &vault, nullptr);
        TMailRefs refs(&office, nullptr, &vault);
        TLetterFile out("Out Box", TLetterFile::PathIn(dir, TDesk::kOutBoxFile), refs, nullptr);
        out.ReadAll();
        QCOMPARE(out.Count(), size_t(0));
    }

    // A polled call nobody watches, whose first filing finds the In Box damaged: no box waits for
    // an answer, the message goes to the call's log (and standard error), the letters are filed,
    // and the damaged bytes are kept beside the In Box.
    void aPolledCallReportsADamagedInBoxWithoutABox() {
        place_.Mailbox("mail0001.txt", kFirst);
        place_.Mailbox("mail0002.txt", kSecond);
        StartHost();
        // After the In Box's letters, a record whose format byte is wrong: the check of the
        // file's end before the first append finds it.
        const std::string inbox = place_.Data(TDesk::kInBoxFile);
        std::string bytes = test::ReadFileBytes(inbox);
        bytes += std::string("\0\0\0\0\x55 not a letter", 18);
        fs::remove(inbox);
        test::WriteFileBytes(inbox, bytes);

        TMailExchange& exchange = *app_.Exchange();
        app_.Settings().WriteInt(Setting::PollFetchDefault, 1);
        exchange.ReadPollSettings(clock_.Now());
        QStringList shown;
        During([&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown << box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(QMessageBox::Ok)->click();
            }
            return false;
        });
        clock_.Advance(61000);
        QVERIFY(IdleUntil([&] { return exchange.Busy(); }, 5000));
        WaitForTheRun();
        app_.Settings().WriteInt(Setting::PollFetchDefault, 0);
        exchange.ReadPollSettings(clock_.Now());
        QCOMPARE(shown, QStringList());
        const std::string log = test::ReadFileBytes(place_.Data("modem.log"));
        QVERIFY2(log.find("Warning: Corrupt Folder File (folder??.dat)") != std::string::npos,
                 log.c_str());
        auto in = Letters(TDesk::kInBoxFile);
        QVERIFY(in.size() >= 2);
        QCOMPARE(in[in.size() - 2]->Subject(), std::string("First letter"));
        QCOMPARE(in.back()->Subject(), std::string("Second"));
        bool kept = false;
        for (const auto& e : fs::directory_iterator(place_.Data()))
            kept |= e.path().filename().string().starts_with("inbox.dat.damaged-");
        QVERIFY(kept);
        QVERIFY(DataFilesRead());
    }

  private:
    TMailMDIFrame* Frame() const { return app_.Frame(); }
    const TIdxCollTInfoServ& Office() const { return *Frame()->Services().postOffice; }

    void StartHost(std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"--guard-ms", "200"});
        QVERIFY2(place_.StartHost(extra, true), HostLog().c_str());
    }
    void StopHost() { place_.StopHost(); }
    std::string HostLog() const { return place_.HostLog(); }
    size_t Delivered() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(place_.Tmp() / "delivered"))
            n += e.path().filename().string().starts_with("letter");
        return n;
    }

    // Every data file of the data directory reads whole: `tarnel dump` lists each one.
    bool DataFilesRead() {
        int files = 0;
        for (const auto& e : fs::directory_iterator(place_.Data())) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".dat" && ext != ".dir")) continue;
            ++files;
            test::TPtyPeer dump;
            if (!dump.Start({place_.Tool(), "dump", e.path().string()}, nullptr, place_.Data()) ||
                dump.Wait(30000) != 0) {
                qWarning("%s does not read", e.path().c_str());
                return false;
            }
        }
        return files >= 2;
    }

    // Runs `step` every 20 ms from the event loop until it answers true (at most one minute).
    void During(std::function<bool()> step) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("during"));
        auto end = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, timer, [timer, step, end] {
            if (step() || ++*end > kCallMs / 20) timer->deleteLater();
        });
        timer->start(20);
    }
    // Lets the event loop run and wait (the idle action runs whenever it is about to wait) until
    // `done` answers true or `ms` have passed; answers `done`.
    static bool IdleUntil(const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) {
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return done();
    }
    void WaitForTheRun() { QTRY_VERIFY_WITH_TIMEOUT(!app_.Exchange()->Busy(), kCallMs); }

    // The letters of a box as its file holds them now.
    std::vector<std::unique_ptr<TLetter>> Letters(const char* file) {
        TLetterFile box(file, TLetterFile::PathIn(place_.Data(), file), *Frame()->Services().refs,
                        nullptr);
        box.ReadAll();
        std::vector<std::unique_ptr<TLetter>> out;
        for (size_t i = 0; i < box.Count(); ++i)
            if (auto l = box.CopyAt(i)) out.push_back(std::move(l));
        return out;
    }
    static size_t Count(const std::vector<std::unique_ptr<TLetter>>& box, LetterStatus status) {
        size_t n = 0;
        for (const auto& l : box)
            n += l->Status() == status;
        return n;
    }

    TMailApp& app_;
    TPlace& place_;
    TShiftedClock& clock_;
    std::string settings_;  // the settings a test changed, put back by cleanup
};

int main(int argc, char** argv) {
    TPlace place;
    if (!place.Services({{"Zed", "host-zmodem.scr"}}) || !place.ExampleScript("host-zmodem.scr"))
        return 1;
    place.Settings("DefService=Zed\nRedialCount=0\n");
    // A host that never prompts is given up after a few seconds: the login's time-out (the first
    // of the script) and the goodbye's are shortened.
    std::string script = test::ReadFileBytes(place.Data("host-zmodem.scr"));
    script = std::regex_replace(script, std::regex("Timeout 30 Goto Bye"), "Timeout 5 Goto Bye",
                                std::regex_constants::format_first_only);
    script = std::regex_replace(script, std::regex("Timeout 10 Goto Done"), "Timeout 3 Goto Done");
    test::WriteFileBytes(place.Data("host-zmodem.scr"), script);
    if (::chdir(place.Data().c_str()) != 0) return 1;
    std::string profile = place.Data("tarnelmail.ini");
    int appArgc = 3;
    char* appArgv[] = {argv[0], const_cast<char*>("-profile"), profile.data(), nullptr};
    TMailApp app(appArgc, appArgv);
    TShiftedClock clock;
    app.UseClock(clock);
    if (!app.Start()) return 1;
    CallsTest t(app, place, clock);
    return QTest::qExec(&t, argc, argv);
}

#include "calls_test.moc"
