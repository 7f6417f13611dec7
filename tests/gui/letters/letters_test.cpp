// The letter windows: writing a letter end to end (completion, the Via field following, soft
// breaks, To Outbox), the empty editor, reply and forward from a received viewer, CCEDITOR and
// CCVIEWER, Close, the desktop file, icon drops and To Folder. Leaves screenshots of an editor
// and a received viewer in the build tree (screenshots/editor.png, screenshots/viewer.png).
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include "app/win/selectdialog.h"
#include "app/win/windowstreamables.h"
#include "platform/strings.h"
#include "postoffice/streamables.h"
#include "store/letterstreamables.h"
#include "store/win/cceditor.h"
#include "store/win/folderbox.h"
#include "store/win/inbox.h"
#include "store/win/lettereditor.h"
#include "store/win/letterpane.h"
#include "store/win/outbox.h"
#include "store/win/rletterviewer.h"
#include "support/maildesk.h"

using namespace tarnel;
using test::TMailDesk;

namespace {

// Works the letter windows through the frame's commands and their own fields, then checks the
// letters, the files on disk and the windows that remain. A test puts letters on the desktop,
// calls Start, finds the window of a letter with WindowOf, activates it and issues a command,
// which acts on the active window. Settle lets pending events run before results are read. Dialogs
// opened by a command are driven by hooks such as prepareCc and prepareSelect, set beforehand.
// Files are often read anew to show that a change was saved and not just displayed.
std::vector<TLetterWindow*> LetterWindows(TMailDesk& d) {
    std::vector<TLetterWindow*> out;
    for (QMdiSubWindow* w : d.frame->Client()->subWindowList())
        if (auto* l = dynamic_cast<TLetterWindow*>(w); l && l->Letter()) out.push_back(l);
    return out;
}

// The lines of the pane as it shows them, wrap points included.
QStringList ScreenLines(QTextEdit* pane) {
    // Lets pending layout work finish, as the wrap points are read from the layout.
    QCoreApplication::processEvents();
    QStringList out;
    // A block is one paragraph of the document; its layout holds one line for each row on the
    // screen. A space at a wrap point stays at the end of its row.
    for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next())
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            QTextLine line = b.layout()->lineAt(i);
            out << b.text().mid(line.textStart(), line.textLength());
        }
    return out;
}

// The letter is compared by address and never read, so tests may also ask for one that has been
// filed or deleted since; the answer is then null.
TLetterWindow* WindowOf(TMailDesk& d, const TLetter* letter) {
    for (TLetterWindow* w : LetterWindows(d))
        if (w->Letter() == letter) return w;
    return nullptr;
}

// Alpha and Beta, Bob on Alpha, Carol and Carl on Beta.
struct TWorld : TMailDesk {
    // Two services matter here: with a single one, a new letter would have its Via field preset.
    TWorld() {
        alpha = AddService("Alpha");
        beta = AddService("Beta");
        AddPerson("Bob", "bob@a", alpha);
        AddPerson("Carol", "carol@b", beta);
        AddPerson("Carl", "carl@b", beta);
    }
    // Puts a letter on the desktop and returns a plain pointer to it, taken before ownership
    // moves; it is good only while the desktop keeps that letter. Tests that need its window call
    // this before Start, which opens windows for the letters it finds.
    TLetter* OnDesktop(LetterStatus status, const std::string& who, TInfoServ* service,
                       const std::string& text = "Hello\r\n") {
        auto l = std::make_unique<TLetter>();
        l->SetStatus(status);
        // A received letter names its correspondent as sender, any other status as recipient.
        size_t entry = status == LetterStatus::Received ? TAddress::kSender : TAddress::kRecipient;
        l->SetEntry(entry, who, who, service, &book);
        l->SetSubject("Hi");
        l->SetText(text);
        TLetter* p = l.get();
        desktop.Add(std::move(l));
        return p;
    }
    // Gives null if the active child is not an editor after the command.
    TLetterEditor* NewLetter() {
        frame->Command(Cmd::NewLetter);
        Settle();
        return dynamic_cast<TLetterEditor*>(frame->ActiveChild());
    }
    TInfoServ* alpha;
    TInfoServ* beta;
};

}  // namespace

class LettersTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        RegisterPostOfficeStreamables();
        RegisterLetterStreamables();
        RegisterWindowStreamables();
    }

    void aLetterFiledThroughTheDeskAppearsInTheOpenInBox() {
        TWorld d;
        d.Start();
        TInBox* in = d.frame->InBox();
        QVERIFY(in);
        d.Activate(in);
        QCOMPARE(in->List()->count(), 0);
        // As a call files it: through the desk, no window involved.
        auto l = std::make_unique<TLetter>();
        l->SetStatus(LetterStatus::Received);
        l->SetEntry(TAddress::kSender, "bob@a", "Bob", d.alpha, &d.book);
        l->SetSubject("Arrived");
        l->SetText("Hello\r\n");
        l->SetDate(900000000);
        QVERIFY(d.core.FileReceived(l));
        // The In Box is open while the letter is filed from outside it; its list is read only
        // after pending events have run.
        TMailDesk::Settle();
        QCOMPARE(in->List()->count(), 1);
        QVERIFY(in->List()->item(0)->text().contains("Arrived"));
        // The caption is built from the program's own string with a count of 1, so the test does
        // not repeat its wording.
        QCOMPARE(in->windowTitle(), QString::fromStdString(FormatString(LoadString(96), 1L)));
        QCOMPARE(d.LettersIn("inbox.dat").size(), size_t(1));
    }

    void writingALetterEndToEnd() {
        TWorld d;
        // Set before the frame starts, so that the editor opened later wraps at 20 columns.
        d.settings.WriteInt(Setting::WordWrap, 20);
        d.Start();
        TLetterEditor* editor = d.NewLetter();
        QVERIFY(editor);
        QCOMPARE(d.desktop.Count(), size_t(1));
        QCOMPARE(editor->ViaField()->currentIndex(), -1);  // two usable services: none preset
        QVERIFY(d.frame->CommandEnabled(Cmd::ToOutBox));

        QLineEdit* to = editor->ToField()->lineEdit();
        QTest::keyClicks(to, "Car");
        // Both Carl and Carol match "Car". The completed part stays selected, so the next key
        // replaces it.
        QCOMPARE(to->text(), QString("Carl"));
        QCOMPARE(to->selectedText(), QString("l"));
        // The "o" overwrites the selected "l", which gives "Caro" and leaves Carol as the only
        // match.
        QTest::keyClicks(to, "o");
        QCOMPARE(to->text(), QString("Carol"));
        TMailDesk::Settle();
        // Via was empty until now; it follows the person found, and Carol is on Beta.
        QCOMPARE(editor->ViaField()->currentText(), QString("Beta"));
        QCOMPARE(editor->windowTitle(), QString("New letter to: Carol"));

        editor->SubjectField()->setText("Plans");
        editor->Pane()->setPlainText("the quick brown fox jumps over the lazy dog\nsecond");
        // "the quick brown fox " and "jumps over the lazy " are 20 characters each with the space
        // at the wrap, exactly the set width.
        QCOMPARE(ScreenLines(editor->Pane()),
                 QStringList({"the quick brown fox ", "jumps over the lazy ", "dog", "second"}));
        TLetter* letter = editor->Letter();
        editor->CommitEdits();
        // A wrap point is stored as CR CR LF and a real line end as CR LF, so the two can be told
        // apart on reading. The last line gets a line end even though none was typed.
        QCOMPARE(
            letter->Text(),
            std::string("the quick brown fox \r\r\njumps over the lazy \r\r\ndog\r\nsecond\r\n"));

        // Reopened, the editor shows the lines without the soft breaks.
        editor->Destroy();
        TMailDesk::Settle();
        d.frame->OpenLetter(*letter, false);
        auto* again = dynamic_cast<TLetterEditor*>(WindowOf(d, letter));
        QVERIFY(again);
        // The wrap points are gone, while the line end added on storing shows up as a final
        // newline.
        QCOMPARE(again->Pane()->toPlainText(),
                 QString("the quick brown fox jumps over the lazy dog\nsecond\n"));
        QCOMPARE(again->ToField()->currentText(), QString("Carol"));
        QCOMPARE(again->ViaField()->currentText(), QString("Beta"));

        d.Activate(again);
        d.frame->Command(Cmd::ToOutBox);
        TMailDesk::Settle();
        QVERIFY(LetterWindows(d).empty());
        QCOMPARE(d.desktop.Count(), size_t(0));
        auto queued = d.LettersIn("outbox.dat");
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0]->Subject(), std::string("Plans"));
        QCOMPARE(queued[0]->Addresses().Service(), d.beta);
        QVERIFY(queued[0]->Addresses().RefersTo(TAddress::kRecipient, d.book.FindByName("Carol")));
        // Reads the desktop's file afresh: the queued letter must have left the disk too, or it
        // would be back after a restart.
        TDesktopLetterFile reread(d.dir.File("letters.dat"), d.refs, &d.box);
        QVERIFY(reread.Load());
        QCOMPARE(reread.Count(), size_t(0));
    }

    void completionOnlyWithTheCaretAtTheEnd() {
        TWorld d;
        d.Start();
        TLetterEditor* editor = d.NewLetter();
        QLineEdit* to = editor->ToField()->lineEdit();
        QTest::keyClicks(to, "Cx");
        // The caret now stands between "C" and "x". Typing "a" puts "Ca" before it, which would
        // match Carl, so only the caret's position holds completion back.
        to->setCursorPosition(1);
        QTest::keyClicks(to, "a");
        QCOMPARE(to->text(), QString("Cax"));
        // Deleting never completes again.
        to->setText("Car");
        // With the caret at the end, Backspace leaves "Ca", a prefix that completes when typed.
        to->setCursorPosition(3);
        QTest::keyClick(to, Qt::Key_Backspace);
        QCOMPARE(to->text(), QString("Ca"));
    }

    void anEmptyEditorStoresALineEnd() {
        TWorld d;
        d.Start();
        TLetterEditor* editor = d.NewLetter();
        editor->CommitEdits();
        // The same closing line end as in any stored text, here after an empty line.
        QCOMPARE(editor->Letter()->Text(), std::string("\r\n"));
    }

    void toOutboxNeedsAUsableService() {
        TWorld d;
        d.Start();
        TLetterEditor* editor = d.NewLetter();
        // The address is in nobody's entry and two services exist, so nothing fills the Via field
        // and the letter has no service to go by.
        QTest::keyClicks(editor->ToField()->lineEdit(), "nobody@nowhere");
        d.frame->Command(Cmd::ToOutBox);
        QCOMPARE(d.box.shown.size(), size_t(1));
        QCOMPARE(d.box.shown[0].text, std::string("Letter does not have a valid address"));
        QCOMPARE(d.box.shown[0].caption, std::string("Error:"));
        // The refused letter keeps its window, and nothing reaches the Out Box.
        QCOMPARE(WindowOf(d, editor->Letter()), editor);
        QCOMPARE(d.frame->OutBox()->File()->Count(), size_t(0));
    }

    void theSingleUsableServiceIsPreset() {
        // Uses the plain desk, because TWorld would bring two services.
        TMailDesk d;
        d.AddService("Only");
        d.Start();
        d.frame->Command(Cmd::NewLetter);
        TMailDesk::Settle();
        auto* editor = dynamic_cast<TLetterEditor*>(d.frame->ActiveChild());
        QVERIFY(editor);
        QCOMPARE(editor->ViaField()->currentText(), QString("Only"));
    }

    void replyAndForwardFromAReceivedViewer() {
        TWorld d;
        TLetter* received = d.OnDesktop(LetterStatus::Received, "Bob", d.alpha);
        d.Start();
        auto* viewer = dynamic_cast<TRLetterViewer*>(WindowOf(d, received));
        QVERIFY(viewer);
        // Letters already on the desktop at the start come up as icons, so the test has to
        // activate the window first.
        QVERIFY(viewer->isMinimized());
        d.Activate(viewer);
        QCOMPARE(viewer->FirstLabel()->text(), QString("From:"));
        QCOMPARE(viewer->FirstField()->text(), QString("Bob"));
        QCOMPARE(viewer->ServiceField()->text(), QString("Alpha"));
        QVERIFY(viewer->Pane()->isReadOnly());
        QVERIFY(!viewer->CcButton()->isEnabled());
        QVERIFY(d.frame->CommandEnabled(Cmd::CreateReply));
        QVERIFY(d.frame->CommandEnabled(Cmd::GrabAddress));
        QVERIFY(!d.frame->CommandEnabled(Cmd::EditCc));

        d.frame->Command(Cmd::CreateReply);
        TMailDesk::Settle();
        auto* reply = dynamic_cast<TLetterEditor*>(d.frame->ActiveChild());
        QVERIFY(reply);
        QCOMPARE(reply->ToField()->currentText(), QString("Bob"));
        QCOMPARE(reply->ViaField()->currentText(), QString("Alpha"));
        QCOMPARE(d.desktop.Count(), size_t(2));

        // Creating the reply made its editor the active window; the viewer must be active again
        // for Forward to act on the received letter.
        d.Activate(viewer);
        d.frame->Command(Cmd::Forward);
        TMailDesk::Settle();
        auto* forward = dynamic_cast<TLetterEditor*>(d.frame->ActiveChild());
        QVERIFY(forward && forward != reply);
        QVERIFY(forward->Pane()->toPlainText().contains("Hello"));
        QCOMPARE(d.desktop.Count(), size_t(3));
        // The file holds all three letters although SaveDesktop was not called: creating a reply
        // or a forward saves at once.
        TDesktopLetterFile reread(d.dir.File("letters.dat"), d.refs, &d.box);
        QVERIFY(reread.Load());
        QCOMPARE(reread.Count(), size_t(3));
    }

    void carbonCopyEditor() {
        TWorld d;
        // Bob belongs to Alpha but the letter goes by Beta. The copy list offers people by the
        // letter's service, hence Carol and Carl only.
        TLetter* letter = d.OnDesktop(LetterStatus::New, "Bob", d.beta);
        d.Start();
        auto* editor = dynamic_cast<TLetterEditor*>(WindowOf(d, letter));
        QVERIFY(editor);
        QCOMPARE(editor->CcButton()->text(), QString("&CC:"));
        d.Activate(editor);
        // The hook is set before the command, because the dialog runs inside it; the inner
        // function is called once the dialog is up.
        editor->prepareCc = [&](TCCEditor& dialog) {
            test::WhenShown<TCCEditor>(dialog, [&](TCCEditor& dlg) {
                QVERIFY(!dlg.AddButton()->isEnabled());
                QVERIFY(!dlg.DeleteButton()->isEnabled());
                QCOMPARE(dlg.Combo()->count(), 2);  // only Beta's people
                QLineEdit* line = dlg.Combo()->lineEdit();
                line->setFocus();
                QTest::keyClicks(line, "Ca");
                QCOMPARE(line->text(), QString("Carl"));
                QTest::keyClick(line, Qt::Key_Return);
                // Return in the input line adds the entry and must not close the dialog.
                QVERIFY(dlg.isVisible());
                // The blanks around the address are trimmed, so the second "x@y" is a duplicate
                // and is not added. With Carl that makes two lines.
                QTest::keyClicks(line, "  x@y ");
                QTest::keyClick(line, Qt::Key_Return);
                QTest::keyClicks(line, "x@y");
                QTest::keyClick(line, Qt::Key_Return);
                QCOMPARE(dlg.List()->count(), 2);
                QVERIFY(!dlg.AddButton()->isEnabled());
                dlg.List()->setFocus();
                dlg.accept();
            });
        };
        d.frame->Command(Cmd::EditCc);
        // Sender and recipient count as entries, so two copies make 4; the copies start at index
        // 2.
        QCOMPARE(letter->Addresses().Count(), size_t(4));
        QVERIFY(letter->Addresses().RefersTo(2, d.book.FindByName("Carl")));
        QCOMPARE(letter->Addresses().Address(3), std::string("x@y"));
        QCOMPARE(editor->CcButton()->text(), QString("&CC: (2)"));

        // Emptying the list asks first; No keeps the dialog, Yes takes the copies away.
        d.box.answers = {MsgResult::No, MsgResult::Yes};
        // The two answers are used up one by each accept. The counter is raised only if the dialog
        // is still visible after the first, and a final value of 1 also proves that the inner
        // function ran.
        int stayed = 0;
        editor->prepareCc = [&](TCCEditor& dialog) {
            test::WhenShown<TCCEditor>(dialog, [&](TCCEditor& dlg) {
                dlg.List()->selectAll();
                QVERIFY(dlg.DeleteButton()->isEnabled());
                dlg.DeleteSelected();
                QCOMPARE(dlg.List()->count(), 0);
                dlg.List()->setFocus();
                dlg.accept();
                stayed += dlg.isVisible();
                dlg.accept();
            });
        };
        d.frame->Command(Cmd::EditCc);
        QCOMPARE(stayed, 1);
        QCOMPARE(d.box.shown.size(), size_t(2));
        QCOMPARE(d.box.shown[0].text,
                 std::string("The CC List is empty.  Do you really want to close this dialog?"));
        QCOMPARE(d.box.shown[0].caption, std::string("Warning:"));
        QCOMPARE(letter->Addresses().Count(), size_t(2));
        QCOMPARE(editor->CcButton()->text(), QString("&CC:"));
    }

    void doubleClickTakesALineBackForEditing() {
        TWorld d;
        TLetter* letter = d.OnDesktop(LetterStatus::New, "Bob", d.beta);
        letter->SetEntry(2, "one@b", "one@b", d.beta, &d.book);
        TCCEditor dlg(nullptr, *letter, &d.book, &d.box, nullptr);
        QCOMPARE(dlg.List()->count(), 1);
        dlg.List()->item(0)->setSelected(true);
        // Emits the list's signal directly instead of imitating two clicks. The item must not be
        // used afterwards, since the handler takes its line out of the list.
        QMetaObject::invokeMethod(dlg.List(), "itemDoubleClicked",
                                  Q_ARG(QListWidgetItem*, dlg.List()->item(0)));
        QCOMPARE(dlg.List()->count(), 0);
        QCOMPARE(dlg.Combo()->currentText(), QString("one@b"));
        QVERIFY(dlg.AddButton()->isEnabled());
        QVERIFY(!dlg.DeleteButton()->isEnabled());
    }

    void closeOnlyMinimises() {
        TWorld d;
        TLetter* letter = d.OnDesktop(LetterStatus::Sent, "Carol", d.beta);
        d.Start();
        TLetterWindow* w = WindowOf(d, letter);
        d.Activate(w);
        // Closing turns the window into an icon; the letter keeps the very same window object.
        w->close();
        TMailDesk::Settle();
        QVERIFY(w->isMinimized());
        QCOMPARE(WindowOf(d, letter), w);
    }

    void desktopFileBringsTheWindowsBack() {
        TWorld d;
        TLetter* draft = d.OnDesktop(LetterStatus::New, "Carol", d.beta);
        TLetter* read = d.OnDesktop(LetterStatus::Received, "Bob", d.alpha);
        d.Start();
        auto* editor = dynamic_cast<TLetterEditor*>(WindowOf(d, draft));
        d.Activate(editor);
        editor->SubjectField()->setText("Unsaved");
        d.frame->SaveDesktop();
        // SaveDesktop has to commit the open editors first, or the typed subject would be lost
        // with the frame.
        QCOMPARE(draft->Subject(), std::string("Unsaved"));
        d.frame.reset();
        // The letters belong to the desk and outlive the frame, but their links to the destroyed
        // windows must be cleared.
        QVERIFY(!draft->View() && !read->View());

        std::unique_ptr<TMailMDIFrame> restored =
            TMailMDIFrame::RestoreDesktop(d.dir.File("_mail.dsk"), &d.box);
        QVERIFY(restored);
        d.Start(std::move(restored));
        TMailDesk::Settle();
        QVERIFY(dynamic_cast<TLetterEditor*>(WindowOf(d, draft)));
        QVERIFY(dynamic_cast<TRLetterViewer*>(WindowOf(d, read)));
        // Exactly two: Start must not open a second window for a letter whose window came back
        // from the file.
        QCOMPARE(LetterWindows(d).size(), size_t(2));
        QVERIFY(d.frame->PostOfficeWindow());
        QVERIFY(d.frame->AddressWindow());
        QVERIFY(d.box.shown.empty());

        // Without their letters the windows close themselves.
        d.frame->SaveDesktop();
        d.frame.reset();
        // Removed after the desktop was saved, so the file still lists windows for letters that
        // are no longer there.
        d.desktop.RemoveAndDelete(*draft);
        d.desktop.RemoveAndDelete(*read);
        d.Start(TMailMDIFrame::RestoreDesktop(d.dir.File("_mail.dsk"), &d.box));
        TMailDesk::Settle();
        QVERIFY(LetterWindows(d).empty());
    }

    void iconDrops() {
        TWorld d;
        TLetter* read = d.OnDesktop(LetterStatus::Received, "Bob", d.alpha);
        TLetter* draft = d.OnDesktop(LetterStatus::New, "Carol", d.beta);
        d.Start();
        TFolderBox* work = d.frame->CreateFolder("Work");
        QVERIFY(work);
        work->showNormal();
        // An open window of known place to drop on; its centre is at 169,119.
        work->setGeometry(20, 20, 300, 200);

        // A new letter dropped on a folder stays where it is.
        TLetterWindow* draftWindow = WindowOf(d, draft);
        draftWindow->showMinimized();
        // Puts the middle of the icon on the middle of the folder window: the folder's centre less
        // half the icon's size gives the icon's top left corner.
        draftWindow->move(work->geometry().center() - draftWindow->rect().center());
        // Called directly, in place of the end of a real drag.
        draftWindow->IconMoved();
        TMailDesk::Settle();
        QCOMPARE(WindowOf(d, draft), draftWindow);
        QCOMPARE(work->File()->Count(), size_t(0));

        TLetterWindow* viewer = WindowOf(d, read);
        viewer->showMinimized();
        viewer->move(work->geometry().center() - viewer->rect().center());
        viewer->IconMoved();
        TMailDesk::Settle();
        QVERIFY(!WindowOf(d, read));
        QCOMPARE(work->File()->Count(), size_t(1));
        // Only the draft is left, as the received letter moved into the folder along with the loss
        // of its window.
        QCOMPARE(d.desktop.Count(), size_t(1));

        // Onto the Out Box a new letter is queued as by To Outbox.
        d.frame->PostDrop(WindowKind::Letter, {draftWindow, -1, d.frame->OutBox()});
        TMailDesk::Settle();
        QVERIFY(!WindowOf(d, draft));
        QCOMPARE(d.frame->OutBox()->File()->Count(), size_t(1));
        QCOMPARE(d.desktop.Count(), size_t(0));
    }

    void toFolderFromAViewer() {
        TWorld d;
        TLetter* read = d.OnDesktop(LetterStatus::Received, "Bob", d.alpha);
        d.Start();
        TFolderBox* work = d.frame->CreateFolder("Work");
        // A second folder makes the choice in the dialog count: the letter must land in Work.
        d.frame->CreateFolder("Home");
        d.Activate(WindowOf(d, read));
        QVERIFY(d.frame->CommandEnabled(Cmd::ToFolder));
        d.frame->prepareSelect = [](TSelectDialog& dialog) {
            test::WhenShown<TSelectDialog>(dialog, [](TSelectDialog& dlg) {
                dlg.List()->findItems("Work", Qt::MatchExactly).front()->setSelected(true);
                dlg.template findChild<QPushButton*>("id1")->click();
            });
        };
        d.frame->Command(Cmd::ToFolder);
        TMailDesk::Settle();
        QVERIFY(!WindowOf(d, read));
        QCOMPARE(work->File()->Count(), size_t(1));
    }

    void deleteAsksFirst() {
        TWorld d;
        // Turns the question on; each delete command then takes one answer. After No the letter
        // and its window stay, so the second command finds the same letter.
        d.settings.WriteInt(Setting::ConfirmLetterDelete, 1);
        TLetter* read = d.OnDesktop(LetterStatus::Received, "Bob", d.alpha);
        d.Start();
        d.Activate(WindowOf(d, read));
        d.box.answers = {MsgResult::No};
        d.frame->Command(Cmd::DeleteLetter);
        QCOMPARE(d.desktop.Count(), size_t(1));
        d.box.answers = {MsgResult::Yes};
        d.frame->Command(Cmd::DeleteLetter);
        TMailDesk::Settle();
        QCOMPARE(d.desktop.Count(), size_t(0));
        QVERIFY(LetterWindows(d).empty());
        QCOMPARE(d.box.shown[0].text, std::string("Are you sure want to delete this letter?"));
    }

    void serviceRenameAndPersonRemovalReachTheWindows() {
        TWorld d;
        TLetter* draft = d.OnDesktop(LetterStatus::New, "Bob", d.alpha);
        TLetter* read = d.OnDesktop(LetterStatus::Received, "Bob", d.alpha);
        d.Start();
        auto* editor = dynamic_cast<TLetterEditor*>(WindowOf(d, draft));
        auto* viewer = dynamic_cast<TRLetterViewer*>(WindowOf(d, read));
        d.alpha->SetName("Omega");
        // The name is changed first and the windows are told afterwards, as they read the new name
        // from the service.
        d.frame->PostOfficeChanged(ChangeHow::Changed, d.alpha);
        QCOMPARE(editor->ViaField()->currentText(), QString("Omega"));
        QCOMPARE(viewer->ServiceField()->text(), QString("Omega"));

        TPerson* bob = d.book.FindByName("Bob");
        // The order matters: the windows and letters are told while the person still exists, so
        // they can let go of the pointer before Remove takes it from the book.
        d.frame->AddressBookChanged(ChangeHow::Removed, bob);
        d.book.Remove(bob);
        QVERIFY(!draft->Addresses().IsLinked(TAddress::kRecipient));
        QVERIFY(!read->Addresses().IsLinked(TAddress::kSender));
        QCOMPARE(editor->ToField()->findText("Bob"), -1);
        // Unlinking keeps the name as plain text, so the letter still shows whom it came from.
        QCOMPARE(viewer->FirstField()->text(), QString("Bob"));
    }

    void screenshots() {
        TWorld d;
        const char* para =
            "Thank you for the notes from Tuesday. I have gone through the figures again and the "
            "totals for the second quarter still do not agree with what the office sent us, so I "
            "would like to go over them with you before the meeting.\r\n";
        std::string text;
        for (int i = 0; i < 6; ++i)
            text += std::string(para) + "\r\n";
        TLetter* draft = d.OnDesktop(LetterStatus::New, "Carol", d.beta, text);
        draft->SetSubject("Second quarter figures");
        TLetter* read = d.OnDesktop(LetterStatus::Received, "Bob", d.alpha, text);
        // A third entry gives the received letter a carbon copy.
        read->SetEntry(2, "Carol", "Carol", d.alpha, &d.book);
        d.Start();
        QDir().mkpath(TARNEL_BINARY_DIR "/screenshots");
        for (auto [letter, file] : {std::pair{draft, "/screenshots/editor.png"},
                                    std::pair{read, "/screenshots/viewer.png"}}) {
            TLetterWindow* w = WindowOf(d, letter);
            d.Activate(w);
            w->move(10, 10);
            // Gives the window time to be laid out and painted before the picture is taken.
            QTest::qWait(50);
            QVERIFY(d.frame->grab().save(QString(TARNEL_BINARY_DIR) + file));
            // Back to an icon, so that this window does not appear open in the next picture.
            w->showMinimized();
        }
    }
};

QTEST_MAIN(LettersTest)
#include "letters_test.moc"
