// The post office window and the mail service editor: adding, editing and deleting services with
// their saves and notifications, the name check, the in-use refusal, the address filling of the
// two named services, Browse and the hidden password. Leaves screenshots of the service editor
// and the address book in the build tree (screenshots/serviceeditor.png, addressbook.png).
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include "app/win/windowstreamables.h"
#include "exchange/kermitsettings.h"
#include "exchange/win/kermitdialog.h"
#include "platform/profile.h"
#include "postoffice/streamables.h"
#include "postoffice/win/addresswin.h"
#include "postoffice/win/mailservicedialog.h"
#include "postoffice/win/postofficewin.h"
#include "store/letterstreamables.h"
#include "store/win/outbox.h"
#include "support/maildesk.h"

using namespace tarnel;
using test::Lines;
using test::SelectLine;
using test::TMailDesk;

namespace {

// Works the post office list and the service editor as a user would, then checks the widgets, the
// services in memory, the saved files and the recorded message boxes. Each test builds its own
// TMailDesk or a bare dialog, so no services or windows carry over. Tests that go through the list
// set prepareDialog before calling NewEntry or EditEntry, since the hook must arrange for the
// editor to be filled in and ended while that call is still running. The tests on a bare dialog
// never show it: this helper delivers the focus-out event directly and synchronously, so the
// filled field can be read on the next line.
void LeaveField(QLineEdit* edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

}  // namespace

// Qt Test treats some slots by name: initTestCase runs once before the tests, and a slot ending in
// _data supplies the rows for the test of the same name, which then runs once per row.
class PostOfficeTest : public QObject {
    Q_OBJECT

  private slots:
    // The stored types are registered before the first desk loads or saves anything; no later slot
    // registers them.
    void initTestCase() {
        RegisterPostOfficeStreamables();
        RegisterLetterStreamables();
        RegisterWindowStreamables();
    }

    void newServiceIsListedSavedAndAnnounced() {
        TMailDesk d;
        d.AddService("Alpha");
        d.Start();
        TPostOfficeWin* po = d.frame->PostOfficeWindow();
        QVERIFY(po);
        QCOMPARE(Lines(po->List()), QStringList{"Alpha"});
        po->prepareDialog = [](TMailServiceDialog& dialog) {
            test::WhenShown<TMailServiceDialog>(dialog, [](TMailServiceDialog& dlg) {
                QCOMPARE(dlg.Edit(TInfoServ::kName)->text(), QString("New Service"));
                QCOMPARE(dlg.Edit(TInfoServ::kPassword)->echoMode(), QLineEdit::Password);
                // Spaces around the name are trimmed, those around the password are kept: "  Beta
                // " is found as "Beta" below, while the password must still be " pw ".
                dlg.Edit(TInfoServ::kName)->setText("  Beta  ");
                dlg.Edit(TInfoServ::kPassword)->setText(" pw ");
                dlg.Combo(TInfoServ::kBaud)->setCurrentText("9600");
                dlg.Combo(141)->setCurrentText("COM3");
                dlg.Combo(TInfoServ::kDataBits)->setCurrentText("7");
                dlg.accept();
            });
        };
        // Returns after the editor has ended, so the results can be checked straight away.
        po->NewEntry();
        QCOMPARE(Lines(po->List()), QStringList({"Alpha", "Beta"}));
        // The selection moves to the new entry, under its trimmed name.
        QCOMPARE(po->SelectedLine(), QString("Beta"));
        TInfoServ* beta = d.postOffice.FindByName("Beta");
        QVERIFY(beta);
        QCOMPARE(beta->Password(), std::string(" pw "));
        QCOMPARE(beta->Baud(), uint16_t(9600));
        // Ports count from zero, so the choice COM3 is stored as 2.
        QCOMPARE(beta->Port(), int16_t(2));
        QCOMPARE(beta->DataBits(), int16_t(7));

        // Reads the file into a separate collection. The test never asks for a save, so finding
        // both services here shows that the OK wrote them. The vault is needed again to get the
        // password back.
        TIdxCollTInfoServ reread;
        QVERIFY(LoadPostOffice(reread, d.dir.File(kPostOfficeFile), &d.vault, &d.box));
        QCOMPARE(reread.Count(), size_t(2));
        QCOMPARE(reread.FindByName("Beta")->Password(), std::string(" pw "));
        // The password never shows in the file as typed.
        QVERIFY(d.dir.Read(kPostOfficeFile).find(" pw ") == std::string::npos);
    }

    // The desk starts with no services, so a count of zero in both the list and the collection
    // shows that the cancelled entry was left in neither.
    void cancelledNewServiceIsDropped() {
        TMailDesk d;
        d.Start();
        TPostOfficeWin* po = d.frame->PostOfficeWindow();
        po->prepareDialog = [](TMailServiceDialog& dialog) {
            test::WhenShown<TMailServiceDialog>(dialog,
                                                [](TMailServiceDialog& dlg) { dlg.reject(); });
        };
        po->NewEntry();
        QCOMPARE(po->List()->count(), 0);
        QCOMPARE(d.postOffice.Count(), size_t(0));
    }

    void duplicateNameBeepsAndKeepsTheEditor() {
        TMailDesk d;
        d.AddService("Alpha");
        d.AddService("Beta");
        d.Start();
        TPostOfficeWin* po = d.frame->PostOfficeWindow();
        SelectLine(po, "Beta");
        bool stayed = false;
        po->prepareDialog = [&](TMailServiceDialog& dialog) {
            test::WhenShown<TMailServiceDialog>(dialog, [&](TMailServiceDialog& dlg) {
                // The trailing space makes sure the name is compared after trimming: "Alpha " must
                // clash with the existing "Alpha".
                dlg.Edit(TInfoServ::kName)->setText("Alpha ");
                dlg.accept();
                // Recorded right after accept, while the editor should still be open. The reject
                // that follows is what lets EditEntry return.
                stayed = dlg.isVisible() && dlg.result() != QDialog::Accepted;
                dlg.reject();
            });
        };
        po->EditEntry();
        QVERIFY(stayed);
        // The refusal is one beep and no message box, and the service being edited keeps its
        // stored name.
        QCOMPARE(d.box.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
        QVERIFY(d.box.shown.empty());
        QCOMPARE(d.postOffice.At(1)->Name(), std::string("Beta"));
    }

    void renamingUpdatesTheAddressBookLines() {
        TMailDesk d;
        TInfoServ* alpha = d.AddService("Alpha");
        d.AddService("Beta");
        d.AddPerson("Bob", "bob@a", alpha);
        d.Start();
        TPostOfficeWin* po = d.frame->PostOfficeWindow();
        TAddressWin* book = d.frame->AddressWindow();
        // An address book line carries the name of its service, so a rename in one window has to
        // reach the list in the other.
        QCOMPARE(Lines(book->List()), QStringList{"Bob [Alpha]"});
        SelectLine(po, "Alpha");
        po->prepareDialog = [](TMailServiceDialog& dialog) {
            test::WhenShown<TMailServiceDialog>(dialog, [](TMailServiceDialog& dlg) {
                dlg.Edit(TInfoServ::kName)->setText("Gamma");
                dlg.accept();
            });
        };
        po->EditEntry();
        // The list stays sorted: Alpha was the first line, but as Gamma it moves behind Beta.
        QCOMPARE(Lines(po->List()), QStringList({"Beta", "Gamma"}));
        QCOMPARE(Lines(book->List()), QStringList{"Bob [Gamma]"});
        // The services are loaded first because the address book is loaded against them. Getting
        // "Bob [Gamma]" shows that the saved person still leads to the renamed service.
        TIdxCollTInfoServ services;
        LoadPostOffice(services, d.dir.File(kPostOfficeFile), &d.vault, &d.box);
        TIdxCollTPerson people;
        QVERIFY(LoadAddressBook(people, d.dir.File(kAddressBookFile), &services, &d.box));
        QCOMPARE(people.At(0)->DisplayText(), std::string("Bob [Gamma]"));
    }

    // The editor's Kermit settings are saved with the service by its OK, not by the Kermit
    // dialog's; a service's own section follows its rename and goes with its deletion.
    void kermitSettingsGoWithTheService() {
        TMailDesk d;
        d.AddService("Alpha");
        d.AddService("Beta");
        TProfile& profile = d.settings.Profile();
        // Three sections with values that can be told apart: the general one gives a window of 4,
        // Alpha's own gives 8, and Beta's own sets only Streaming.
        QVERIFY(profile.WriteInt("Kermit", "Window", 4));
        QVERIFY(profile.WriteInt("Kermit Alpha", "Window", 8));
        QVERIFY(profile.WriteInt("Kermit Beta", "Streaming", 1));
        d.Start();
        TPostOfficeWin* po = d.frame->PostOfficeWindow();
        // Each round renames Alpha as asked, sets the Kermit window to 16 and ends the service
        // editor with OK or Cancel; `shown` is the window the Kermit dialog opened with.
        auto edit = [&](const QString& name, bool ok, int& shown) {
            // Index 0 is Alpha in both rounds, because the first one is cancelled. Its current
            // name is looked up to find the line in the list.
            SelectLine(po, QString::fromStdString(d.postOffice.At(0)->Name()));
            po->prepareDialog = [&, name, ok](TMailServiceDialog& dialog) {
                test::WhenShown<TMailServiceDialog>(dialog, [&, name, ok](TMailServiceDialog& dlg) {
                    dlg.Edit(TInfoServ::kName)->setText(name);
                    // Must be set before the button is clicked, since the click opens the Kermit
                    // dialog. The accept is queued with a zero timer so that it runs inside that
                    // dialog's event loop, after the new window value is set.
                    dlg.prepareKermit = [&](TKermitDialog& k) {
                        shown = k.Window()->value();
                        k.Window()->setValue(16);
                        QTimer::singleShot(0, &k, &QDialog::accept);
                    };
                    dlg.findChild<QPushButton*>("id152")->click();
                    // The Kermit dialog has already ended with OK in both rounds; only the way the
                    // service editor ends differs.
                    if (ok)
                        dlg.accept();
                    else
                        dlg.reject();
                });
            };
            po->EditEntry();
        };
        int shown = 0;
        // First round: the dialog opens with Alpha's 8 and is set to 16, then the editor is
        // cancelled. Alpha must still have 8, and no section may exist under the name Gamma.
        edit("Gamma", false, shown);
        QCOMPARE(shown, 8);
        QCOMPARE(TKermitSettings::ForService(&profile, "Alpha").window, 8);
        QVERIFY(!profile.HasKey("Kermit Gamma", "Window"));
        // Second round: seeing 8 again shows that the cancelled 16 was dropped. This time OK
        // stores 16 under Gamma and removes Alpha's section, so asking for Alpha falls back to the
        // general 4.
        edit("Gamma", true, shown);
        QCOMPARE(shown, 8);  // still under the stored name while the editor is open
        // The renamed service keeps its place in the collection, although the window's list is
        // sorted by name.
        QCOMPARE(d.postOffice.At(0)->Name(), std::string("Gamma"));
        QCOMPARE(TKermitSettings::ForService(&profile, "Gamma").window, 16);
        QVERIFY(!profile.HasKey("Kermit Alpha", "Window"));
        QCOMPARE(TKermitSettings::ForService(&profile, "Alpha").window, 4);
        // Deleting Beta takes its section along: a new Beta starts from [Kermit].
        SelectLine(po, "Beta");
        // The answer is queued before the call, because DeleteEntry asks its question while it
        // runs.
        d.box.answers.push_back(MsgResult::Yes);
        po->DeleteEntry();
        QCOMPARE(d.postOffice.Count(), size_t(1));
        QVERIFY(!profile.HasKey("Kermit Beta", "Streaming"));
        // Only Beta's own section had Streaming set, so false here means that nothing of it is
        // left.
        QVERIFY(!TKermitSettings::ForService(&profile, "Beta").streaming);
    }

    // Each row names what refers to Beta. The empty value in the last row stands for no user at
    // all, the one case where the deletion goes through.
    void deletingAServiceInUseIsRefused_data() {
        QTest::addColumn<QString>("user");
        QTest::newRow("address-book-entry") << "person";
        QTest::newRow("out-box-letter") << "outbox";
        QTest::newRow("desktop-letter") << "desktop";
        QTest::newRow("free") << "";
    }
    void deletingAServiceInUseIsRefused() {
        QFETCH(QString, user);
        TMailDesk d;
        d.AddService("Alpha");
        TInfoServ* beta = d.AddService("Beta");
        if (user == "person") d.AddPerson("Carol", "carol@b", beta);
        if (user == "desktop") {
            auto l = std::make_unique<TLetter>();
            // This letter refers to Beta only through the service set on its addresses; it has no
            // recipient entry.
            l->Addresses().SetService(beta);
            d.desktop.Add(std::move(l));
        }
        d.Start();
        // The out box is reached through the frame, so its letter is added after Start, whereas
        // the person and the desktop letter are in place before it. Here the reference to Beta
        // sits in the recipient entry.
        if (user == "outbox") {
            auto l = std::make_unique<TLetter>();
            l->SetEntry(TAddress::kRecipient, "x@y", "x@y", beta, &d.book);
            // A negative result would mean the letter was not taken, and the row would then prove
            // nothing about the refusal.
            QVERIFY(d.frame->OutBox()->AddLetter(l) >= 0);
        }
        TPostOfficeWin* po = d.frame->PostOfficeWindow();
        SelectLine(po, "Beta");
        // Yes is queued for every row. In the refused ones the single box shown is the error, so
        // the confirmation is not asked and the answer cannot cause a deletion.
        d.box.answers.push_back(MsgResult::Yes);
        po->DeleteEntry();
        QCOMPARE(d.box.shown.size(), size_t(1));
        if (user.isEmpty()) {
            QCOMPARE(d.box.shown[0].text, std::string("Are you sure wish to delete that address?"));
            QCOMPARE(d.box.shown[0].caption, std::string("Please Confirm:"));
            QCOMPARE(Lines(po->List()), QStringList{"Alpha"});
            QCOMPARE(d.postOffice.Count(), size_t(1));
        } else {
            QCOMPARE(d.box.shown[0].text, std::string("This Mail Service is still in use!"));
            QCOMPARE(d.box.shown[0].caption, std::string("Error:"));
            QCOMPARE(Lines(po->List()), QStringList({"Alpha", "Beta"}));
            QCOMPARE(d.postOffice.Count(), size_t(2));
        }
    }

    // The first three columns are the input, the last two the expected fields. For CompuServe
    // either field fills the other with the same text. For World Unix the user fills the address
    // with "@" and the domain added, but an address does not fill the user. Other services fill
    // nothing.
    void addressFilling_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("typedUser");
        QTest::addColumn<QString>("typedAddress");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("address");
        QTest::newRow("compuserve-user-fills-address") << "CompuServe"
                                                       << "7000,1"
                                                       << ""
                                                       << "7000,1"
                                                       << "7000,1";
        QTest::newRow("compuserve-address-fills-user") << "CompuServe"
                                                       << ""
                                                       << "7000,2"
                                                       << "7000,2"
                                                       << "7000,2";
        QTest::newRow("world-unix-user-fills-address") << "World Unix"
                                                       << "bob"
                                                       << ""
                                                       << "bob"
                                                       << "bob@" + QString(kDefaultMailDomain);
        QTest::newRow("world-unix-address-leaves-user") << "World Unix"
                                                        << ""
                                                        << "bob@x"
                                                        << ""
                                                        << "bob@x";
        QTest::newRow("other-service-fills-nothing") << "Other"
                                                     << "bob"
                                                     << ""
                                                     << "bob"
                                                     << "";
    }
    void addressFilling() {
        QFETCH(QString, service);
        QFETCH(QString, typedUser);
        QFETCH(QString, typedAddress);
        QFETCH(QString, user);
        QFETCH(QString, address);
        TInfoServ s(service.toStdString());
        // Built without a parent, settings or the other helpers, so World Unix has to use the
        // default mail domain.
        TMailServiceDialog dlg(nullptr, s, nullptr, nullptr, nullptr, nullptr);
        QLineEdit* userField = dlg.Edit(TInfoServ::kUsername);
        QLineEdit* addressField = dlg.Edit(TInfoServ::kMailAddress);
        // An empty input leaves its field untouched, with neither typing nor a focus change, so a
        // row tests the filling from one side only.
        if (!typedUser.isEmpty()) {
            QTest::keyClicks(userField, typedUser);
            LeaveField(userField);
        }
        if (!typedAddress.isEmpty()) {
            QTest::keyClicks(addressField, typedAddress);
            LeaveField(addressField);
        }
        QCOMPARE(userField->text(), user);
        QCOMPARE(addressField->text(), address);
    }

    void mailDomainComesFromTheProfile() {
        TMailDesk d;
        d.settings.Profile().WriteString(kMainSection, kMailDomainKey, "example.org");
        TInfoServ s("World Unix");
        TMailServiceDialog dlg(nullptr, s, nullptr, nullptr, &d.settings, nullptr);
        QTest::keyClicks(dlg.Edit(TInfoServ::kUsername), "amy");
        LeaveField(dlg.Edit(TInfoServ::kUsername));
        QCOMPARE(dlg.Edit(TInfoServ::kMailAddress)->text(), QString("amy@example.org"));
    }

    void browseKeepsTheBareFileName() {
        TInfoServ s("Alpha");
        s.SetText(TInfoServ::kScriptFile, "old.scr");
        TMailServiceDialog dlg(nullptr, s, nullptr, nullptr, nullptr, nullptr);
        QString offered;
        // Takes the place of the file chooser: it records the name offered at the start and
        // returns a full path, of which only "HOST.SCR" may end up in the field.
        dlg.chooseFile = [&](const QString& initial) {
            offered = initial;
            return QString("/home/u/SCRIPTS/HOST.SCR");
        };
        dlg.Browse();
        QCOMPARE(offered, QString("old.scr"));
        QCOMPARE(dlg.Edit(TInfoServ::kScriptFile)->text(), QString("HOST.SCR"));
        // An empty string means that no file was chosen, and the field must keep its earlier
        // value.
        dlg.chooseFile = [](const QString&) { return QString(); };
        dlg.Browse();
        QCOMPARE(dlg.Edit(TInfoServ::kScriptFile)->text(), QString("HOST.SCR"));
    }

    void closeOnlyIconises() {
        TMailDesk d;
        d.Start();
        TPostOfficeWin* po = d.frame->PostOfficeWindow();
        d.Activate(po);
        QCOMPARE(d.frame->ActiveKind(), WindowKind::PostOffice);
        po->close();
        // Pending events are handled before the window state is read.
        TMailDesk::Settle();
        QVERIFY(po->isMinimized());
        // The frame must still give out the same window, which shows that closing neither removed
        // nor replaced it.
        QCOMPARE(d.frame->PostOfficeWindow(), po);
    }

    void screenshots() {
        TMailDesk d;
        TInfoServ* cs = d.AddService("CompuServe");
        TInfoServ* wu = d.AddService("World Unix");
        d.AddPerson("Bob Miller", "70000,123", cs);
        d.AddPerson("Carol Jones", "carol@world.unix.net", wu);
        // A person without a service, so the picture also shows a line of that kind.
        d.AddPerson("Dave", "dave@x", nullptr);
        d.Start();
        QDir().mkpath(TARNEL_BINARY_DIR "/screenshots");
        TAddressWin* book = d.frame->AddressWindow();
        // Both windows are brought to normal size and set side by side before the frame is
        // grabbed, so neither appears as an icon.
        book->showNormal();
        book->move(10, 10);
        TPostOfficeWin* po = d.frame->PostOfficeWindow();
        po->showNormal();
        po->move(330, 10);
        d.Activate(book);
        // Gives the windows time to be painted; the editor gets the same pause before its own
        // picture.
        QTest::qWait(50);
        QVERIFY(d.frame->grab().save(TARNEL_BINARY_DIR "/screenshots/addressbook.png"));
        SelectLine(po, "CompuServe");
        po->prepareDialog = [](TMailServiceDialog& dialog) {
            test::WhenShown<TMailServiceDialog>(dialog, [](TMailServiceDialog& dlg) {
                QTest::qWait(50);
                dlg.grab().save(TARNEL_BINARY_DIR "/screenshots/serviceeditor.png");
                // The editor is only opened for its picture, so it is cancelled and the service
                // stays as it was.
                dlg.reject();
            });
        };
        po->EditEntry();
    }
};

// Supplies main with a QApplication, which has to exist before any test creates a widget.
QTEST_MAIN(PostOfficeTest)
#include "postoffice_test.moc"
