// A main frame over a small mail world for GUI tests: a temporary data directory with a profile,
// a password key, a post office, an address book, the program's mail desk (boxes, folder list and
// desktop letters), and the recording message box and help system. Services made with AddService
// are usable (their script file exists in the data directory).
#pragma once

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/win/helpsystem.h"
#include "app/win/mainframe.h"
#include "app/win/mdiclient.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"
#include "postoffice/person.h"
#include "postoffice/postofficefile.h"
#include "postoffice/win/listwindow.h"
#include "store/desk.h"
#include "store/desktopletterfile.h"
#include "store/folderdirectory.h"
#include "store/letter.h"
#include "store/letterfile.h"
#include "support/recordingmessagebox.h"
#include "support/tempdir.h"

namespace tarnel::test {

struct THelpRecorder final : IHelpSystem {
    std::vector<std::string> keys;
    void Contents() override { keys.push_back("<contents>"); }
    void Key(const std::string& key) override { keys.push_back(key); }
    void HelpOnHelp() override { keys.push_back("<help>"); }
    void Quit() override {}
};

struct TMailDesk {
    TTempDir dir;
    TRecordingMessageBox box;
    THelpRecorder help;
    TSettings settings{TProfile(dir.File("tarnelmail.ini"))};
    TPasswordVault vault{dir.File("key")};
    TIdxCollTInfoServ postOffice;
    TIdxCollTPerson book;
    TMailRefs refs{&postOffice, &book, &vault};
    // The program's desk over the data directory; the folders and desktop letters are its own.
    ::tarnel::TDesk core{dir.Path(), refs, &box, SystemClock()};
    bool opened = core.Open() == ::tarnel::TDesk::OpenResult::Opened;
    TFolderDirectory& folders = core.Folders();
    TDesktopLetterFile& desktop = core.Desktop();
    std::unique_ptr<TMailMDIFrame> frame;

    TFrameServices Services() {
        TFrameServices s;
        s.box = &box;
        s.settings = &settings;
        s.dataDirectory = dir.Path();
        s.desktopFile = dir.File("_mail.dsk");
        s.refs = &refs;
        s.postOffice = &postOffice;
        s.addressBook = &book;
        s.vault = &vault;
        s.postOfficeFile = dir.File(kPostOfficeFile);
        s.addressBookFile = dir.File(kAddressBookFile);
        s.desk = &core;
        s.folders = &folders;
        s.desktopLetters = &desktop;
        s.help = &help;
        s.letterWindowWidth = 400;
        return s;
    }

    // A usable service (a dial-up account with its script in the data directory).
    TInfoServ* AddService(const std::string& name) {
        auto s = std::make_unique<TInfoServ>(name);
        s->SetText(TInfoServ::kMailAddress, name + "-me@host");
        s->SetText(TInfoServ::kUsername, "me");
        s->SetText(TInfoServ::kPassword, "secret");
        s->SetText(TInfoServ::kPhone, "555");
        s->SetText(TInfoServ::kScriptFile, "host.scr");
        dir.Write("host.scr", "");
        TInfoServ* p = s.get();
        postOffice.Add(s);
        return p;
    }
    TPerson* AddPerson(const std::string& name, const std::string& address, TInfoServ* service) {
        auto p = std::make_unique<TPerson>(name, address, service);
        TPerson* r = p.get();
        book.Add(p);
        return r;
    }

    void Start(std::unique_ptr<TMailMDIFrame> f = nullptr) {
        if (f)
            f->Attach(Services());
        else
            f = std::make_unique<TMailMDIFrame>(Services());
        frame = std::move(f);
        frame->resize(1000, 700);
        frame->show();
        frame->SetupWindow();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }
    void Activate(QMdiSubWindow* w) {
        w->showNormal();
        frame->Client()->setActiveSubWindow(w);
        QCoreApplication::processEvents();
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The letters of a letter file, read with the core.
    std::vector<std::unique_ptr<TLetter>> LettersIn(const std::string& name) {
        TLetterFile file("check", dir.File(name), refs, nullptr);
        file.ReadAll();
        std::vector<std::unique_ptr<TLetter>> out;
        for (size_t i = 0; i < file.Count(); ++i)
            out.push_back(file.CopyAt(i));
        return out;
    }
};

// The lines of a list, top to bottom.
inline QStringList Lines(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Selects the line `text` of a list window.
inline void SelectLine(TListWindow* w, const QString& text) {
    QList<QListWidgetItem*> found = w->List()->findItems(text, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    w->List()->setCurrentItem(found.front(), QItemSelectionModel::ClearAndSelect);
}

// Runs `step` on the dialog once its event loop runs (for modal dialogs started by the code
// under test).
template <class Dialog>
void WhenShown(Dialog& dialog, std::function<void(Dialog&)> step) {
    QTimer::singleShot(0, &dialog, [&dialog, step] { step(dialog); });
}

}  // namespace tarnel::test
