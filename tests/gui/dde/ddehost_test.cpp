// The service for other programs inside the program: what a client adds, changes or deletes shows
// in the frame's windows at once, and entries or services the user deletes meanwhile are let go.
#include <QListWidget>
#include <QMdiSubWindow>
#include <QtTest>

#include "app/win/mainframe.h"
#include "app/win/mdiclient.h"
#include "app/win/windowstreamables.h"
#include "dde/ddesrv.h"
#include "dde/win/frameddehost.h"
#include "postoffice/streamables.h"
#include "postoffice/win/addresswin.h"
#include "postoffice/win/postofficewin.h"
#include "store/letterstreamables.h"
#include "store/win/letterwindow.h"
#include "support/maildesk.h"

using namespace tarnel;
using test::Lines;
using test::TMailDesk;

// Plays a DDE client against a running frame and checks that the windows follow. Each test starts
// a mail desk, wraps its frame in a TFrameDdeHost, puts a DDEsrv on top, connects to a topic and
// pokes items at it. Fields are poked one at a time and Insert ends the sequence, after which the
// checks read the window lists, the letters and the folder.
class DdeHostTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        RegisterPostOfficeStreamables();
        RegisterLetterStreamables();
        RegisterWindowStreamables();
    }

    void entriesAndServicesShowInTheirWindows() {
        TMailDesk d;
        TInfoServ* alpha = d.AddService("Alpha");
        d.AddService("Idle");
        d.AddPerson("Bob", "bob@a", alpha);
        d.Start();
        TFrameDdeHost host(*d.frame, d.settings.Profile());
        DDEsrv server(host);
        d.frame->SetDdeServer(&server);
        const std::string c = "client";
        QVERIFY(server.Connect("TARNELMAIL", "AddressBook", c));
        QVERIFY(server.Poke("AddressBook", c, "New", "Dora"));
        QVERIFY(server.Poke("AddressBook", c, "Service", "Alpha"));
        QVERIFY(server.Poke("AddressBook", c, "Insert", ""));
        QCOMPARE(Lines(d.frame->AddressWindow()->List()),
                 QStringList({"Bob [Alpha]", "Dora [Alpha]"}));
        QVERIFY(server.Poke("AddressBook", c, "Delete", "Bob"));
        QCOMPARE(Lines(d.frame->AddressWindow()->List()), QStringList({"Dora [Alpha]"}));

        QVERIFY(server.Connect("TARNELMAIL", "PostOffice", c));
        QVERIFY(!server.Poke("PostOffice", c, "Delete", "Alpha"));  // Dora uses it
        // Select before Name makes Insert change the existing service instead of adding one: the
        // list goes from Alpha and Idle to Gamma and Idle, and Dora's line follows to Gamma.
        QVERIFY(server.Poke("PostOffice", c, "Select", "Alpha"));
        QVERIFY(server.Poke("PostOffice", c, "Name", "Gamma"));
        QVERIFY(server.Poke("PostOffice", c, "Insert", ""));
        QCOMPARE(Lines(d.frame->PostOfficeWindow()->List()), QStringList({"Gamma", "Idle"}));
        QCOMPARE(Lines(d.frame->AddressWindow()->List()), QStringList({"Dora [Gamma]"}));
        // No entry uses Idle, so this delete is accepted where the one for Alpha was refused.
        QVERIFY(server.Poke("PostOffice", c, "Delete", "Idle"));
        QCOMPARE(Lines(d.frame->PostOfficeWindow()->List()), QStringList({"Gamma"}));

        // The user deletes the entry the server holds: it is no longer held.
        QVERIFY(server.Poke("AddressBook", c, "Select", "Dora"));
        TPerson* dora = d.book.FindByName("Dora");
        // The frame is told while the entry is still in the book, so the pointer it receives is
        // still good.
        d.frame->AddressBookChanged(ChangeHow::Removed, dora);
        d.book.Remove(dora);
        QVERIFY(!server.Request("AddressBook", c, "Name"));
        // The server is destroyed before the desk, being declared after it, so the frame must let
        // go of the pointer first.
        d.frame->SetDdeServer(nullptr);
    }

    void lettersOpenTheirWindows() {
        TMailDesk d;
        d.Start();
        TFrameDdeHost host(*d.frame, d.settings.Profile());
        DDEsrv server(host);
        const std::string c = "client";
        QVERIFY(server.Connect("TARNELMAIL", "Desktop", c));
        // The data is the letter's date and time, a tab, then its status.
        QVERIFY(server.Poke("Desktop", c, "NewLetter", "3/4/2020 5:06:07\tNew"));
        QVERIFY(server.Poke("Desktop", c, "Subject", "From outside"));
        QVERIFY(server.Poke("Desktop", c, "Insert", ""));
        bool open = false;
        for (QMdiSubWindow* w : d.frame->Client()->subWindowList())
            if (auto* l = dynamic_cast<TLetterWindow*>(w); l && l->Letter())
                open |= l->Letter()->Subject() == "From outside";
        QVERIFY(open);
        QCOMPARE(d.desktop.Count(), size_t(1));

        QVERIFY(server.Connect("TARNELMAIL", "Folder", c));
        QVERIFY(server.Poke("Folder", c, "NewFolder", "Projects"));
        QVERIFY(d.frame->FolderWindow("Projects") != nullptr);
        // No folder is named here: the letter lands in Projects, which NewFolder has just made.
        QVERIFY(server.Poke("Folder", c, "NewLetter", "3/4/2020 5:06:07\tSent"));
        QVERIFY(server.Poke("Folder", c, "Insert", ""));
        QCOMPARE(d.core.FolderNamed("Projects")->Count(), size_t(1));
    }
};

QTEST_MAIN(DdeHostTest)
#include "ddehost_test.moc"
