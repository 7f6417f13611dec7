// The address book window and the entry editor: the display texts, New, Edit and Delete with the
// name check and the question, and grab address with its two messages.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

#include "app/win/windowstreamables.h"
#include "postoffice/streamables.h"
#include "postoffice/win/addresswin.h"
#include "postoffice/win/personeditor.h"
#include "store/letterstreamables.h"
#include "store/win/inbox.h"
#include "support/maildesk.h"

using namespace tarnel;
using test::Lines;
using test::SelectLine;
using test::TMailDesk;

namespace {

// Drives the address book window through the frame of a TMailDesk that each test builds for
// itself, adding services and people before Start. The editor is answered by a prepareDialog
// callback, which must be set before the command that opens it; the callback checks or fills the
// fields and accepts. Afterwards the tests compare the window's lines, the book, the recorded
// messages and beeps, and in places what was stored in the data directory. Received supplies the
// letters that the delete and grab tests need.
std::unique_ptr<TLetter> Received(TMailDesk& d, const std::string& from, TInfoServ* service) {
    auto l = std::make_unique<TLetter>();
    l->SetStatus(LetterStatus::Received);
    // The same text serves as address and as name. Because the book is passed too, "Bob" is linked
    // to the entry of that name, while an unknown "eve@a" stays a plain address that doubles as
    // the name.
    l->SetEntry(TAddress::kSender, from, from, service, &d.book);
    l->SetSubject("Hi");
    l->SetText("Hello\r\n");
    return l;
}

}  // namespace

class AddressBookTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this once before the other slots. The tests read books and letters back from
    // files, which needs the stream classes registered.
    void initTestCase() {
        RegisterPostOfficeStreamables();
        RegisterLetterStreamables();
        RegisterWindowStreamables();
    }

    void displayTexts() {
        TMailDesk d;
        TInfoServ* cs = d.AddService("CompuServe");
        d.AddPerson("Bob", "7000,1", cs);
        d.AddPerson("Ann", "ann@x", nullptr);
        d.Start();
        // Bob was added first but Ann is listed first, so the lines follow the names and not the
        // order of adding. An entry without a service shows "nowhere".
        QCOMPARE(Lines(d.frame->AddressWindow()->List()),
                 QStringList({"Ann [nowhere]", "Bob [CompuServe]"}));
    }

    void newEntryWithTheNameCheck() {
        TMailDesk d;
        TInfoServ* alpha = d.AddService("Alpha");
        d.AddService("Beta");
        d.AddPerson("Bob", "bob@a", alpha);
        d.Start();
        TAddressWin* w = d.frame->AddressWindow();
        int attempts = 0;
        w->prepareDialog = [&](TPersonEditor& dialog) {
            test::WhenShown<TPersonEditor>(dialog, [&](TPersonEditor& dlg) {
                QCOMPARE(dlg.ServiceField()->count(), 2);
                // A taken name, then no service: both beep and keep the editor.
                dlg.NameField()->setText(" Bob ");
                dlg.AddressField()->setText("other@a");
                dlg.ServiceField()->setCurrentIndex(0);
                // The service is valid here, so only the name can be refused: the blanks around "
                // Bob " do not make it a new one.
                dlg.accept();
                // The editor stays visible after a refused accept, which adds 1. Two refusals
                // followed by a success leave attempts at 2.
                attempts += dlg.isVisible();
                dlg.NameField()->setText("bob");
                // Index -1 clears the combo box. The name "bob" is free, so the missing service is
                // the only reason left to refuse.
                dlg.ServiceField()->setCurrentIndex(-1);
                dlg.accept();
                attempts += dlg.isVisible();
                // Names differing only in case are different names.
                dlg.ServiceField()->setCurrentIndex(1);
                dlg.accept();
            });
        };
        w->NewEntry();
        QCOMPARE(attempts, 2);
        QCOMPARE(d.box.beeps, std::vector<BeepKind>({BeepKind::Simple, BeepKind::Simple}));
        QCOMPARE(Lines(w->List()), QStringList({"Bob [Alpha]", "bob [Beta]"}));
        QCOMPARE(w->SelectedLine(), QString("bob [Beta]"));
        // Reading the file into a second book shows that NewEntry has already saved. The address
        // was typed before the first refusal and never again, so a refused accept also keeps the
        // fields.
        TIdxCollTPerson reread;
        QVERIFY(LoadAddressBook(reread, d.dir.File(kAddressBookFile), &d.postOffice, &d.box));
        QCOMPARE(reread.Count(), size_t(2));
        QCOMPARE(reread.At(1)->Address(), std::string("other@a"));
    }

    void editReplacesTheLine() {
        TMailDesk d;
        TInfoServ* alpha = d.AddService("Alpha");
        d.AddService("Beta");
        TPerson* bob = d.AddPerson("Bob", "bob@a", alpha);
        d.Start();
        TAddressWin* w = d.frame->AddressWindow();
        SelectLine(w, "Bob [Alpha]");
        w->prepareDialog = [](TPersonEditor& dialog) {
            test::WhenShown<TPersonEditor>(dialog, [](TPersonEditor& dlg) {
                QCOMPARE(dlg.NameField()->text(), QString("Bob"));
                QCOMPARE(dlg.ServiceField()->currentText(), QString("Alpha"));
                dlg.NameField()->setText("Robert");
                dlg.ServiceField()->setCurrentText("Beta");
                dlg.accept();
            });
        };
        w->EditEntry();
        QCOMPARE(Lines(w->List()), QStringList{"Robert [Beta]"});
        // The pointer was taken before the edit and must still be good: the entry is changed in
        // place, not replaced by a new object, so others that point to it see the new service.
        QCOMPARE(bob->Service(), d.postOffice.FindByName("Beta"));
    }

    void deleteAsksAndUnlinksLetters() {
        TMailDesk d;
        TInfoServ* alpha = d.AddService("Alpha");
        TPerson* bob = d.AddPerson("Bob", "bob@a", alpha);
        d.Start();
        auto l = Received(d, "Bob", alpha);
        // Makes sure the link exists beforehand; otherwise the check at the end that it is gone
        // would prove nothing.
        QVERIFY(l->Addresses().IsLinked(TAddress::kSender));
        QVERIFY(d.frame->InBox()->AddLetter(l) >= 0);
        TAddressWin* w = d.frame->AddressWindow();
        SelectLine(w, "Bob [Alpha]");
        // Answers are used in order. The first delete gets No and leaves the book at one entry;
        // the second gets Yes, and works without selecting the line again.
        d.box.answers = {MsgResult::No, MsgResult::Yes};
        w->DeleteEntry();
        QCOMPARE(d.book.Count(), size_t(1));
        w->DeleteEntry();
        QCOMPARE(d.box.shown.size(), size_t(2));
        QCOMPARE(d.box.shown[1].text, std::string("Are you sure wish to delete that person?"));
        QCOMPARE(d.book.Count(), size_t(0));
        QCOMPARE(w->List()->count(), 0);
        (void)bob;
        auto letters = d.LettersIn("inbox.dat");
        QCOMPARE(letters.size(), size_t(1));
        QVERIFY(!letters[0]->Addresses().IsLinked(TAddress::kSender));
        // The letter was made with "Bob" as its address, so "bob@a" can only have come from the
        // deleted entry: its address is copied into the letter before the link is cut, and the
        // letter can still be answered.
        QCOMPARE(letters[0]->Addresses().Address(TAddress::kSender), std::string("bob@a"));
    }

    void grabAddress() {
        TMailDesk d;
        TInfoServ* alpha = d.AddService("Alpha");
        d.Start();
        TAddressWin* w = d.frame->AddressWindow();
        auto received = Received(d, "dave@a", alpha);
        // Replaces the sender so that name and address differ; with equal texts, the editor checks
        // below could not tell swapped fields apart.
        received->SetEntry(TAddress::kSender, "dave@a", "Dave", alpha, &d.book);
        w->prepareDialog = [](TPersonEditor& dialog) {
            test::WhenShown<TPersonEditor>(dialog, [](TPersonEditor& dlg) {
                QCOMPARE(dlg.NameField()->text(), QString("Dave"));
                QCOMPARE(dlg.AddressField()->text(), QString("dave@a"));
                QCOMPARE(dlg.ServiceField()->currentText(), QString("Alpha"));
                dlg.accept();
            });
        };
        d.frame->GrabAddress(*received);
        QCOMPARE(Lines(w->List()), QStringList{"Dave [Alpha]"});
        QVERIFY(d.box.shown.empty());

        // The first grab put this address into the book, so the same letter now brings a message
        // and adds nothing.
        d.frame->GrabAddress(*received);
        QCOMPARE(d.box.shown.back().text, std::string("Address already exists in Address Book"));
        QCOMPARE(d.box.shown.back().caption, std::string("Error:"));

        // The copy's address is in the book as well, yet the expected message is the one about the
        // letter's status, so the status has to be checked before the search for a duplicate.
        TLetter sent(*received);
        sent.SetStatus(LetterStatus::Sent);
        d.frame->GrabAddress(sent);
        QCOMPARE(d.box.shown.back().text,
                 std::string("Can only grab addresses from recieved letters"));
        QCOMPARE(d.book.Count(), size_t(1));
    }

    void grabFromTheInBox() {
        TMailDesk d;
        TInfoServ* alpha = d.AddService("Alpha");
        d.Start();
        auto l = Received(d, "eve@a", alpha);
        QVERIFY(d.frame->InBox()->AddLetter(l) >= 0);
        // The command below is given no letter. It has to find one through the active window and
        // its selected line, so both are set first.
        d.Activate(d.frame->InBox());
        d.frame->InBox()->Select(0);
        d.frame->AddressWindow()->prepareDialog = [](TPersonEditor& dialog) {
            test::WhenShown<TPersonEditor>(dialog, [](TPersonEditor& dlg) { dlg.accept(); });
        };
        QVERIFY(d.frame->CommandEnabled(Cmd::GrabAddress));
        d.frame->Command(Cmd::GrabAddress);
        QCOMPARE(Lines(d.frame->AddressWindow()->List()), QStringList{"eve@a [Alpha]"});
    }
};

QTEST_MAIN(AddressBookTest)
#include "addressbook_test.moc"
