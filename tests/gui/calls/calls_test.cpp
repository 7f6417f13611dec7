// Calls from the program's Mail commands against `tarnel host` on a pseudo-terminal: Fetch from
// Default and Deliver Out Box end with the letters filed and the command states back, the call's
// window there while it runs; an abort in the middle of a ZMODEM download (the Abort command, and
// closing the frame, each answered yes) leaves every data file readable, files nothing half
// received and hangs the modem up; a busy line shows the modem's message; Fetch... over telnet
// (a telnet:// port) files the host's letter;
// `tarnelmail -deliverOutBox -exit` delivers and ends by itself.
//
// A call's receive loop runs inside the event loop, so what a test does during a call it does
// from a timer, which the call's waits serve.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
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
#include "exchange/mailexchange.h"
#include "exchange/scriptwindow.h"
#include "exchange/win/callwindow.h"
#include "exchange/win/commcanceldialog.h"
#include "exchange/win/terminalpane.h"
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
#include "tests/support/tempdir.h"

using namespace tarnel;
namespace fs = std::filesystem;

namespace {

const char* kFirst = "From: ann@example\nSubject: First letter\n\nHello, Ann here.\n";
const char* kSecond = "From: carol@example\nSubject: Second\n\nBye for now.\n";
constexpr int kCallMs = 60000;

// The test's directories: config (XDG_CONFIG_HOME, the password key), data (the program's
// current directory), the host's mailbox and delivered folders.
struct TPlace {
    test::TTempDir tmp;
    std::string Data(const std::string& name = "") const {
        return name.empty() ? tmp / "data" : tmp / ("data/" + name);
    }
};

void CopyScript(const std::string& name, const std::string& dir) {
    fs::copy_file(std::string(TARNEL_SOURCE_DIR) + "/examples/scripts/" + name, dir + "/" + name,
                  fs::copy_options::overwrite_existing);
}

void WritePostOffice(const std::string& dir) {
    TIdxCollTInfoServ office;
    auto s = std::make_unique<TInfoServ>("Zed");
    s->SetText(TInfoServ::kScriptFile, "host-zmodem.scr");
    s->SetText(TInfoServ::kMailAddress, "demo@demo.example");
    s->SetText(TInfoServ::kUsername, "demo");
    s->SetText(TInfoServ::kPassword, "demo");
    s->SetText(TInfoServ::kYourName, "Demo User");
    s->SetText(TInfoServ::kPhone, "5551234");
    s->SetPort(0);
    office.Add(std::move(s));
    TPasswordVault vault;
    SavePostOffice(office, dir + "/" + kPostOfficeFile, vault, nullptr);
}

}  // namespace

class CallsTest : public QObject {
    Q_OBJECT
  public:
    CallsTest(TMailApp& app, TPlace& place) : app_(app), place_(place) {}

  private slots:
    void cleanup() {
        StopHost();
        if (!settings_.empty()) test::WriteFileBytes(place_.Data("tarnelmail.ini"), settings_);
        settings_.clear();
    }

    void fetchFromDefaultFilesTheHostsLetters() {
        place_.tmp.Write("mailbox/mail0001.txt", kFirst);
        place_.tmp.Write("mailbox/mail0002.txt", kSecond);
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
        for (const auto& e : fs::directory_iterator(place_.tmp / "delivered"))
            if (e.path().filename().string().starts_with("letter"))
                got.push_back(test::ReadFileBytes(e.path()));
        std::sort(got.begin(), got.end());
        QCOMPARE(got.size(), size_t(2));
        QVERIFY2(got[0].find("Subject: One") != std::string::npos, got[0].c_str());
        QVERIFY2(got[1].find("Text of Two") != std::string::npos, got[1].c_str());
        QTRY_VERIFY(!Frame()->CommandShown(Cmd::DeliverOutBox));
    }

    void abortDuringADownload_data() {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("abort-command") << false;
        QTest::newRow("closing-the-frame") << true;
    }
    void abortDuringADownload() {
        QFETCH(bool, byClosing);
        // About 40 seconds of line time at 19,200 bit/s.
        place_.tmp.Write("mailbox/mail0001.txt",
                         "From: big@example\nSubject: Big\n\n" + std::string(75000, 'x') + "\n");
        StartHost({"--speed", "19200"});
        const size_t before = Letters(TDesk::kInBoxFile).size();
        bool acted = false, refused = false, asked = false;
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
        // Both ask "You are still online, abort the connection?"; the test answers yes.
        During([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* question = qobject_cast<TCommCancelDialog*>(top);
                if (!question || !question->isVisible()) continue;
                for (auto* b : question->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("&Y")) {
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
        QVERIFY(t.elapsed() < 30000);
        if (byClosing) {
            // The close was refused while online; the frame stays.
            QVERIFY(refused);
            QVERIFY(Frame()->isVisible());
        }
        // Nothing half received is filed, and the boxes read whole.
        QCOMPARE(Letters(TDesk::kInBoxFile).size(), before);
        QVERIFY(!fs::exists(place_.Data("mail.tmp")));
        TIdxCollTInfoServ office;
        TPasswordVault vault;
        QVERIFY(LoadPostOffice(office, place_.Data(kPostOfficeFile), &vault, nullptr));
        QCOMPARE(office.Count(), size_t(1));
        // The modem was hung up: the port closed with DTR low (a pseudo-terminal has no DTR, so
        // the host sees its device closed).
        QTRY_VERIFY_WITH_TIMEOUT(HostLog().find("device closed") != std::string::npos ||
                                     HostLog().find("hung up") != std::string::npos,
                                 10000);
        QTRY_VERIFY(Frame()->CommandShown(Cmd::FetchDefault));
        fs::remove(place_.tmp / "mailbox/mail0001.txt");
    }

    void busyLineShowsTheModemsMessage() {
        StartHost({"--busy", "5"});
        std::string text, caption;
        During([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return false;
            text = box->text().toStdString();
            caption = box->windowTitle().toStdString();
            box->button(QMessageBox::Ok)->click();
            return true;
        });
        const size_t before = Letters(TDesk::kInBoxFile).size();
        Frame()->Command(Cmd::FetchDefault);
        WaitForTheRun();
        QCOMPARE(text, std::string("Dialing failed"));
        QCOMPARE(caption, std::string("Modem Error:"));
        QCOMPARE(Letters(TDesk::kInBoxFile).size(), before);
        QTRY_VERIFY(Frame()->CommandShown(Cmd::FetchDefault));
    }

    // The same host served over telnet, its service's port a telnet:// address (the virtual
    // modem): Fetch... with the service chosen files the host's letter, and while the call runs
    // its window shows the modem's connection and the host's prompt.
    void fetchOverTelnetFromTheFetchDialog() {
        place_.tmp.Write("mailbox/mail0001.txt", kFirst);
        const std::string at = StartNetHost();
        QVERIFY2(!at.empty(), HostLog().c_str());
        settings_ = test::ReadFileBytes(place_.Data("tarnelmail.ini"));
        test::WriteFileBytes(place_.Data("tarnelmail.ini"),
                             "[Ports]\nCOM1=telnet://" + at +
                                 "\n[TarnelMail]\nDefService=Zed\nAlwaysFetch=0\nRedialCount=0\n");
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
        const std::string dir = place_.tmp / "demo";
        const std::string tool = std::getenv("TARNEL_TOOL");
        test::TPtyPeer demo;
        QVERIFY(
            demo.Start({tool, "demo", dir, std::string(TARNEL_SOURCE_DIR) + "/examples/scripts"},
                       nullptr, place_.tmp.Path()));
        QCOMPARE(demo.Wait(30000), 0);
        test::WriteFileBytes(dir + "/tarnelmail.ini",
                             "[Ports]\nCOM1=" + (place_.tmp / "modem") +
                                 "\n[TarnelMail]\nAlwaysFetch=0\nRedialCount=0\n");
        StartHost();
        const size_t before = Delivered();
        const char* program = std::getenv("TARNELMAIL");
        QVERIFY(program);
        test::TPtyPeer peer;
        QVERIFY(
            peer.Start({program, "-profile", dir + "/tarnelmail.ini", "-deliverOutBox", "-exit"},
                       nullptr, dir, place_.tmp / "program.err"));
        int status = peer.Wait(90000);
        if (status < 0) peer.Kill();
        QVERIFY2(status == 0, (place_.tmp.Read("program.err") + HostLog()).c_str());
        QCOMPARE(Delivered(), before + 2);
        TIdxCollTInfoServ office;
        TPasswordVault vault;
        LoadPostOffice(office, dir + "/" + kPostOfficeFile, &vault, nullptr);
        TMailRefs refs(&office, nullptr, &vault);
        TLetterFile out("Out Box", TLetterFile::PathIn(dir, TDesk::kOutBoxFile), refs, nullptr);
        out.ReadAll();
        QCOMPARE(out.Count(), size_t(0));
    }

  private:
    TMailMDIFrame* Frame() const { return app_.Frame(); }
    const TIdxCollTInfoServ& Office() const { return *Frame()->Services().postOffice; }

    void StartHost(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {std::getenv("TARNEL_TOOL"),
                                         "host",
                                         "--link",
                                         place_.tmp / "modem",
                                         "--mailbox",
                                         place_.tmp / "mailbox",
                                         "--delivered",
                                         place_.tmp / "delivered",
                                         "--guard-ms",
                                         "200"};
        args.insert(args.end(), extra.begin(), extra.end());
        fs::remove(place_.tmp / "host.err");
        QVERIFY(host_.Start(args, nullptr, place_.tmp.Path(), place_.tmp / "host.err"));
        QTRY_VERIFY(fs::exists(place_.tmp / "modem"));
    }
    void StopHost() {
        if (!host_.Running()) return;
        host_.Kill(SIGTERM);
        if (host_.Wait(5000) < 0) host_.Kill();
        host_.Wait(5000);
    }
    // `tarnel host` served over telnet on a free loopback port; answers its address, or nothing.
    std::string StartNetHost() {
        fs::remove(place_.tmp / "host.err");
        if (!host_.Start(
                {std::getenv("TARNEL_TOOL"), "host", "--mailbox", place_.tmp / "mailbox",
                 "--delivered", place_.tmp / "delivered", "--listen", "127.0.0.1:0", "--telnet"},
                nullptr, place_.tmp.Path(), place_.tmp / "host.err"))
            return "";
        const std::regex listening("listening on (\\S+)");
        std::smatch m;
        for (int i = 0; i < 250; ++i) {
            const std::string log = HostLog();
            if (std::regex_search(log, m, listening)) return m[1];
            QTest::qWait(20);
        }
        return "";
    }
    std::string HostLog() const { return place_.tmp.Read("host.err"); }
    size_t Delivered() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(place_.tmp / "delivered"))
            n += e.path().filename().string().starts_with("letter");
        return n;
    }

    // Runs `step` every 20 ms from the event loop until it answers true (at most one minute).
    void During(std::function<bool()> step) {
        auto* timer = new QTimer(this);
        auto end = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, timer, [timer, step, end] {
            if (step() || ++*end > kCallMs / 20) timer->deleteLater();
        });
        timer->start(20);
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
    test::TPtyPeer host_;
    std::string settings_;  // the settings a test changed, put back by cleanup
};

int main(int argc, char** argv) {
    TPlace place;
    ::setenv("XDG_CONFIG_HOME", (place.tmp / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (place.tmp / "config").c_str(), 1);
    for (const char* d : {"data", "mailbox", "delivered", "config"})
        fs::create_directories(place.tmp / d);
    RegisterPostOfficeStreamables();
    WritePostOffice(place.Data());
    CopyScript("host-zmodem.scr", place.Data());
    test::WriteFileBytes(place.Data("tarnelmail.ini"),
                         "[Ports]\nCOM1=" + (place.tmp / "modem") +
                             "\n[TarnelMail]\nDefService=Zed\nAlwaysFetch=0\nRedialCount=0\n");
    if (::chdir(place.Data().c_str()) != 0) return 1;
    std::string profile = place.Data("tarnelmail.ini");
    int appArgc = 3;
    char* appArgv[] = {argv[0], const_cast<char*>("-profile"), profile.data(), nullptr};
    TMailApp app(appArgc, appArgv);
    if (!app.Start()) return 1;
    CallsTest t(app, place);
    return QTest::qExec(&t, argc, argv);
}

#include "calls_test.moc"
