// The Preferences dialog against a profile: each key shows in its control and OK writes back what
// the controls hold (yes only for exactly 1, a folder that is gone, texts cut to their fields, the
// numbers as typed); Cancel writes nothing; the command is grayed while a call runs; a new
// word-wrap column reaches the open letter windows at once. The ports dialog over a temporary
// device tree: the stable name listed, a port tested, the mapping written as the serial layer
// reads it; reached from Preferences and from the mail service editor. Leaves
// screenshots/preferences.png, ports.png and mailservice.png in the build tree.
#include <pty.h>
#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "app/commandids.h"
#include "app/win/mailapp.h"
#include "app/win/portsdialog.h"
#include "app/win/preferencesdialog.h"
#include "exchange/kermitsettings.h"
#include "exchange/win/kermitdialog.h"
#include "platform/comm.h"
#include "platform/portmap.h"
#include "platform/settings.h"
#include "postoffice/infoserv.h"
#include "postoffice/win/mailservicedialog.h"
#include "store/win/letterpane.h"
#include "store/win/letterwindow.h"
#include "tests/support/recordingmessagebox.h"
#include "tests/support/tempdir.h"

using namespace tarnel;

namespace {

using Keys = std::map<std::string, std::optional<std::string>>;  // nullopt: the key is absent

// Case "choosing-a-folder-and-service" depends on this order: entry 0 of the service list must
// write "Beta" and entry 1 of the folder list must write "Home". A dialog that sorted its lists
// would write "Alpha" and "Work" instead.
const std::vector<std::string> kServices = {"Beta", "Alpha"};  // post office order, not sorted
const std::vector<std::string> kFolders = {"Work", "Home"};
// 200 characters exceed the 127 that the init string field keeps, so the cut shows both in the
// control and in the written key.
const std::string kLongInit(200, 'A');

// One row runs as: profile keys set, dialog built, controls compared, optional user action, OK,
// keys compared. Keys or controls that a row leaves out are not checked.
struct Case {
    const char* name;
    Keys before;
    // What the controls show (id -> text of an edit, "checked" for the checked button of a
    // group, or the selected entry of a list, "" for none).
    std::map<int, std::string> shown;
    // A null function means OK follows straight after opening, which tests what the dialog makes
    // of the stored values alone.
    std::function<void(TPreferencesDialog&)> change;
    // A nullopt here demands that the key is absent after OK, which is not the same as an empty
    // value.
    Keys written;
};

// The control's type is found by trying each cast in turn. An id that matches none gives "?",
// which no case expects, so a missing control fails the comparison instead of passing as empty.
QString Shown(TPreferencesDialog& d, int id) {
    if (auto* e = d.Control<QLineEdit>(id)) return e->text();
    if (auto* c = d.Control<QComboBox>(id)) return c->currentText();
    if (auto* b = d.Control<QAbstractButton>(id)) return b->isChecked() ? "checked" : "";
    return "?";
}

// The text arrives as key presses after a clear, so the field's length limit acts as it does for a
// user: "1234567890" typed into control 112 leaves "1234567".
void Type(TPreferencesDialog& d, int id, const QString& text) {
    QLineEdit* e = d.Control<QLineEdit>(id);
    e->clear();
    QTest::keyClicks(e, text);
}

}  // namespace

// The tests share one running program, its profile file and one recording message box. A test that
// depends on keys calls Reset first, and one that provokes a message clears the record afterwards.
class PreferencesTest : public QObject {
    Q_OBJECT
  public:
    explicit PreferencesTest(TMailApp& app) : app_(app) {}

  private slots:
    void KeysShowInControlsAndOkWritesThem() {
        // What OK writes when the profile was empty and nothing was touched. DefService stays
        // absent because no service is selected, while DefFolder is written as an empty string.
        const Keys defaults = {{"DefFolder", ""},
                               {"DiscardLetters", "0"},
                               {"AlwaysFetch", "1"},
                               {"DefService", std::nullopt},
                               {"RedialCount", "0"},
                               {"WordWrap", "75"},
                               {"ModemInitString", "AT&F|AT&C1&D2|"}};
        // Copies the defaults and replaces the named keys, so a case states just its differences.
        // A nullopt replaces a default too, turning the expectation into "absent".
        auto with = [&](Keys changes) {
            Keys k = defaults;
            for (auto& [key, v] : changes)
                k[key] = v;
            return k;
        };
        // Ids as the cases pair them with keys: 101 and 102 are DiscardLetters off and on, 104
        // AlwaysFetch, 106 RedialCount, 107 DefService, 109 desktop or 110 with list 108 for
        // DefFolder, 112 WordWrap, 114 ModemInitString. Yes/no keys are read as numbers: "1x"
        // counts as 1, but "2" shows unchecked and is written back as "0". Service names match by
        // case, so "alpha" selects nothing.
        const Case cases[] = {
            {"empty-profile-shows-the-defaults",
             {},
             {{101, "checked"},
              {106, "0"},
              {114, "AT&F|AT&C1&D2|"},
              {107, ""},
              {104, "checked"},
              {109, "checked"},
              {108, ""},
              {112, "75"}},
             nullptr,
             defaults},
            {"yes-no-is-yes-only-for-exactly-1",
             {{"DiscardLetters", "2"}, {"AlwaysFetch", "2"}},
             {{101, "checked"}, {102, ""}, {104, ""}},
             nullptr,
             with({{"AlwaysFetch", "0"}})},
            {"discard-and-always-fetch-read-as-1",
             {{"DiscardLetters", "1"}, {"AlwaysFetch", "1x"}},
             {{102, "checked"}, {104, "checked"}},
             nullptr,
             with({{"DiscardLetters", "1"}})},
            {"folder-and-service-selected-by-exact-name",
             {{"DefFolder", "Home"}, {"DefService", "Alpha"}},
             {{110, "checked"}, {108, "Home"}, {107, "Alpha"}},
             nullptr,
             with({{"DefFolder", "Home"}, {"DefService", "Alpha"}})},
            {"folder-that-is-gone-removes-the-key",
             {{"DefFolder", "Gone"}, {"DefService", "alpha"}},
             {{110, "checked"}, {108, ""}, {107, ""}},
             nullptr,
             with({{"DefFolder", std::nullopt}})},
            {"to-desktop-empties-the-folder",
             {{"DefFolder", "Work"}},
             {{110, "checked"}, {108, "Work"}},
             [](TPreferencesDialog& d) { d.Control<QRadioButton>(109)->click(); },
             defaults},
            {"choosing-a-folder-and-service",
             {},
             {},
             [](TPreferencesDialog& d) {
                 d.Control<QComboBox>(108)->setCurrentIndex(1);
                 // Qt sends activated() just for a user's choice, not for setCurrentIndex(), so it
                 // is emitted by hand. The case opens with no folder chosen, yet "Home" must be
                 // written.
                 emit d.Control<QComboBox>(108)->activated(1);
                 d.Control<QComboBox>(107)->setCurrentIndex(0);
                 d.Control<QRadioButton>(102)->click();
                 // The box starts checked by default, so one click turns it off and AlwaysFetch
                 // becomes "0".
                 d.Control<QCheckBox>(104)->click();
             },
             with({{"DefFolder", "Home"},
                   {"DefService", "Beta"},
                   {"DiscardLetters", "1"},
                   {"AlwaysFetch", "0"}})},
            {"numbers-written-as-typed-and-cut-to-7",
             {{"RedialCount", "3 tries"}, {"WordWrap", "abc"}},
             {{106, "3"}, {112, "0"}},
             [](TPreferencesDialog& d) {
                 // Seven characters, so the text fits whole. It must reach the profile as typed
                 // and not be reduced to the number 5.
                 Type(d, 106, "5 times");
                 Type(d, 112, "1234567890");
             },
             with({{"RedialCount", "5 times"}, {"WordWrap", "1234567"}})},
            {"init-string-cut-to-127",
             {{"ModemInitString", kLongInit}},
             {{114, QString::fromStdString(kLongInit.substr(0, 127)).toStdString()}},
             nullptr,
             with({{"ModemInitString", kLongInit.substr(0, 127)}})},
            {"init-string-as-typed",
             {},
             {},
             [](TPreferencesDialog& d) { Type(d, 114, "ATZ|ATM0|"); },
             with({{"ModemInitString", "ATZ|ATM0|"}})},
        };
        // Each case gets a fresh profile and a fresh dialog, and accept() is called directly
        // without showing the dialog. QVERIFY2 leaves the function on failure, so the first
        // failing case hides those after it.
        for (const Case& c : cases) {
            Reset(c.before);
            TPreferencesDialog d(nullptr, app_.Settings(), kServices, kFolders, &box_, nullptr);
            // Compared before the change runs, so a mismatch here comes from reading the profile
            // and not from the simulated input.
            for (const auto& [id, text] : c.shown)
                QVERIFY2(Shown(d, id) == QString::fromStdString(text),
                         qPrintable(QString("%1: control %2 shows '%3'")
                                        .arg(c.name)
                                        .arg(id)
                                        .arg(Shown(d, id))));
            if (c.change) c.change(d);
            d.accept();
            QVERIFY2(d.result() == QDialog::Accepted, c.name);
            for (const auto& [key, value] : c.written)
                QVERIFY2(Read(key) == value,
                         qPrintable(QString("%1: %2 is '%3'")
                                        .arg(c.name, key.c_str(),
                                             Read(key) ? Read(key)->c_str() : "(absent)")));
        }
        // The record gathers over all cases, so this one check covers a stray message from any of
        // them.
        QVERIFY(box_.shown.empty());
    }

    // Both a text field and a button are changed, and one key exists while the other does not.
    // WordWrap must keep "70", and DiscardLetters must stay absent, not appear with its default
    // "0".
    void CancelWritesNothing() {
        Reset({{"WordWrap", "70"}});
        TPreferencesDialog d(nullptr, app_.Settings(), kServices, kFolders, &box_, nullptr);
        Type(d, 112, "40");
        d.Control<QRadioButton>(102)->click();
        d.reject();
        QCOMPARE(Read("WordWrap"), std::optional<std::string>("70"));
        QCOMPARE(Read("DiscardLetters"), std::optional<std::string>());
    }

    void AProfileThatCannotBeWrittenIsReportedAndTheDialogStays() {
        Reset({});
        const std::string path = app_.Settings().Profile().Path();
        // A directory where the profile's new copy would go makes the replacing write fail.
        TSettings broken{TProfile(path + ".missing-dir/tarnelmail.ini")};
        TPreferencesDialog d(nullptr, broken, kServices, kFolders, &box_, nullptr);
        d.accept();
        // A QDialog's result is Rejected until it is accepted, so this shows that accept()
        // returned without closing the dialog as done.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(box_.shown.size(), size_t(1));
        QVERIFY(box_.shown[0].text.find("tarnelmail.ini") != std::string::npos);
        // The box is shared with the other tests, so the expected message is taken out before this
        // one ends.
        box_.shown.clear();
    }

    // The command is checked before, during and after the busy state, which ties the change to
    // SetBusy. The last call also gives the shared frame back in its idle state.
    void GrayedWhileACallRuns() {
        TMailMDIFrame* frame = app_.Frame();
        QVERIFY(frame->CommandShown(Cmd::Preferences));
        frame->SetBusy(true);
        QVERIFY(!frame->CommandShown(Cmd::Preferences));
        frame->SetBusy(false);
        QVERIFY(frame->CommandShown(Cmd::Preferences));
    }

    void NewWordWrapReachesOpenLetterWindowsAtOnce() {
        Reset({});
        TMailMDIFrame* frame = app_.Frame();
        frame->Command(Cmd::NewLetter);
        auto* letter = dynamic_cast<TLetterWindow*>(frame->ActiveChild());
        QVERIFY(letter);
        // The profile is empty, so the letter opens with the default column. The later 60 can then
        // come from the dialog alone.
        QCOMPARE(letter->Pane()->WrapColumn(), 75);
        // Shows that the hook really ran. Without it, a command that opened no dialog would be
        // harder to tell from one that ignored the new value.
        bool ran = false;
        frame->preparePreferences = [&](TPreferencesDialog& d) {
            ran = true;
            Type(d, 112, "60");
            // The zero timer puts OK off until the dialog's event loop is running. Accepting
            // inside the hook would come too early to end that loop. With the dialog as context,
            // the timer dies with it.
            QTimer::singleShot(0, &d, &QDialog::accept);
        };
        frame->Command(Cmd::Preferences);
        // The hook holds a reference to the local `ran` while the frame outlives this test, so it
        // must be removed before returning.
        frame->preparePreferences = nullptr;
        QVERIFY(ran);
        QCOMPARE(Read("WordWrap"), std::optional<std::string>("60"));
        QCOMPARE(letter->Pane()->WrapColumn(), 60);
    }

    void PortsDialogListsTheDevicesTestsThemAndWritesTheMapping() {
        Reset({});
        TProfile& profile = app_.Settings().Profile();
        // Names a device outside the temporary tree, so the dialog has to show a stored mapping it
        // cannot find among the listed devices. It also gives the later clearing of COM3 a key to
        // remove.
        QVERIFY(profile.WriteString("Ports", "COM3", "/dev/ttyUSB7"));
        test::TTempDir dir;
        char name[256];
        int master = -1, slave = -1;
        // A pseudo terminal stands in for the serial port: its slave side is a real device that
        // can be opened. Both descriptors stay open until the end, since closing the master would
        // take the device away under the test.
        QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        TDeviceTree tree;
        tree.dev = dir.Path();
        tree.sys = dir.File("sys");
        tree.udevData = dir.File("udev");
        std::filesystem::create_directories(dir.File("serial/by-id"));
        std::filesystem::create_symlink(name, dir.File("ttyUSB0"));
        const std::string stable = dir.File("serial/by-id/usb-FTDI_FT232R-if00-port0");
        // A relative link target is resolved from the link's own directory, so "../../ttyUSB0"
        // climbs out of serial/by-id to the link made above, which leads on to the pseudo
        // terminal.
        std::filesystem::create_symlink("../../ttyUSB0", stable);

        TPortsDialog d(nullptr, profile, &box_, tree);
        // Choices count from 0, so Choice(0) is COM1 and Choice(2) is COM3. An unmapped port
        // leaves its text empty and gives the default device as the placeholder.
        QCOMPARE(d.Choice(0)->currentText(), QString());
        QCOMPARE(d.Choice(0)->lineEdit()->placeholderText(), QString("/dev/ttyS0 (default)"));
        QCOMPARE(d.Choice(2)->currentText(), QString("/dev/ttyUSB7"));
        // findText gives -1 for no match. Requiring more than 0 also demands that another entry
        // stands before the stable name.
        QVERIFY(d.Choice(0)->findText(QString::fromStdString(stable)) > 0);
        d.Choice(0)->setCurrentIndex(d.Choice(0)->findText(QString::fromStdString(stable)));
        QCOMPARE(d.Status(0)->text(), QString("ttyUSB0"));
        d.Test(0);
        QCOMPARE(d.Status(0)->text(), QString::fromStdString(stable + " is free."));
        const QString gone = QString::fromStdString(dir.File("ttyUSB9"));
        d.Choice(1)->setEditText(gone);
        QCOMPARE(d.Status(1)->text(), gone + ": not present");
        d.Test(1);
        QCOMPARE(d.Status(1)->text(), gone + ": no such device.");
        // An emptied field means no mapping: on OK, COM2 must not gain a key and COM3 must lose
        // the one written at the start.
        d.Choice(1)->setEditText(QString());
        d.Choice(2)->setEditText(QString());
        QVERIFY(Shot(d, "ports.png"));
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The by-id path itself is stored, not the ttyUSB0 it leads to, so the mapping holds when
        // the device gets another number.
        QCOMPARE(PortEntry(profile, 0), stable);
        QVERIFY(!profile.HasKey("Ports", "COM2"));
        QVERIFY(!profile.HasKey("Ports", "COM3"));
        // What the dialog wrote is what a call opens.
        QCOMPARE(TComm::DeviceForPort(0, &profile), stable);
        ::close(master);
        ::close(slave);
    }

    void PortsAreReachedFromPreferencesAndTheServiceEditor() {
        int opened = 0;
        // One hook serves both dialogs. The count of 2 at the end shows that each button opened
        // the ports dialog.
        auto accept = [&](TPortsDialog& p) {
            ++opened;
            QTimer::singleShot(0, &p, &QDialog::accept);
        };
        TPreferencesDialog prefs(nullptr, app_.Settings(), kServices, kFolders, &box_, nullptr);
        prefs.preparePorts = accept;
        prefs.Control<QPushButton>(120)->click();
        TInfoServ service("Alpha");
        TMailServiceDialog editor(nullptr, service, nullptr, &box_, &app_.Settings(), nullptr);
        editor.preparePorts = accept;
        editor.findChild<QPushButton*>("id151")->click();
        QCOMPARE(opened, 2);
    }

    // The service editor's Kermit button edits the settings of the service by the name in the
    // editor, as a call to it reads them, once the editor is accepted; the dialog opens with what
    // such a call would use.
    void KermitSettingsAreTheServicesOwn() {
        Reset({});
        TProfile& profile = app_.Settings().Profile();
        // Written to the common "Kermit" section, not to a service's own, so the 4 seen later must
        // come through the fallback.
        QVERIFY(profile.WriteInt("Kermit", "Window", 4));
        TInfoServ service("Alpha");
        TMailServiceDialog editor(nullptr, service, nullptr, &box_, &app_.Settings(), nullptr);
        // The surrounding blanks must be dropped: the settings are looked up below under "Kermit
        // Beta Board". The service object was made as "Alpha", so the name must come from the
        // field.
        editor.Edit(TInfoServ::kName)->setText(QStringLiteral("  Beta Board "));
        int opened = 0;
        editor.prepareKermit = [&](TKermitDialog& k) {
            ++opened;
            QCOMPARE(k.Window()->value(), 4);
            QCOMPARE(k.PacketLength()->text(), QString("Automatic"));
            k.PacketLength()->setValue(2000);
            k.Streaming()->setChecked(true);
            QVERIFY(Shot(k, "kermit.png"));
            QTimer::singleShot(0, &k, &QDialog::accept);
        };
        editor.findChild<QPushButton*>("id152")->click();
        QCOMPARE(opened, 1);
        // Nothing is written before the editor's own OK.
        QVERIFY(!profile.HasKey("Kermit Beta Board", "PacketLength"));
        editor.accept();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        TKermitSettings beta = TKermitSettings::ForService(&profile, "Beta Board");
        QCOMPARE(beta.packetLength, 2000);
        QCOMPARE(beta.window, 4);
        QVERIFY(beta.streaming);
        // Window was left at the common value, so it is not copied into the service's section, and
        // a later change of the common value still reaches this service.
        QVERIFY(!profile.HasKey("Kermit Beta Board", "Window"));
        QVERIFY(!TKermitSettings::ForService(&profile, "Alpha").streaming);
    }

    void Screenshot() {
        Reset({{"DefFolder", "Work"}, {"DefService", "Alpha"}, {"RedialCount", "3"}});
        TPreferencesDialog d(app_.MainWindow(), app_.Settings(), kServices, kFolders, &box_,
                             nullptr);
        d.show();
        QTest::qWait(20);
        QVERIFY(Shot(d, "preferences.png"));
        TInfoServ service("Alpha");
        TMailServiceDialog editor(app_.MainWindow(), service, nullptr, &box_, &app_.Settings(),
                                  nullptr);
        editor.show();
        QTest::qWait(20);
        QVERIFY(Shot(editor, "mailservice.png"));
    }

  private:
    // Shows the widget if needed and lets events run, so that it is laid out before the grab. The
    // result of the save is returned, so an unwritable folder fails the calling test.
    bool Shot(QWidget& w, const char* file) {
        if (!w.isVisible()) {
            w.show();
            QTest::qWait(20);
        }
        QDir().mkpath(screenshotDir_);
        return w.grab().save(screenshotDir_ + "/" + file);
    }
    // Deleting the file, instead of blanking keys, makes them truly absent, which the nullopt
    // expectations need. The result of the removal is ignored because the file may not exist yet.
    void Reset(const Keys& keys) {
        std::remove(app_.Settings().Profile().Path().c_str());
        for (const auto& [key, value] : keys)
            QVERIFY(app_.Settings().Profile().WriteString(kMainSection, key, value));
    }
    // HasKey is asked first because GetString with a "" default would make an absent key look like
    // an empty one, and the DefFolder cases tell the two apart.
    std::optional<std::string> Read(const std::string& key) const {
        const TProfile& p = app_.Settings().Profile();
        if (!p.HasKey(kMainSection, key)) return std::nullopt;
        return p.GetString(kMainSection, key, "", 4096);
    }

    TMailApp& app_;
    test::TRecordingMessageBox box_;
    QString screenshotDir_ = TARNEL_BINARY_DIR "/screenshots";
};

int main(int argc, char** argv) {
    // Declared before the program so that it is destroyed after it. The configuration path must be
    // set before TMailApp is built, so that the profile is kept in this directory.
    test::TTempDir config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    if (::chdir(config.Path().c_str()) != 0) return 1;
    // The program gets just its own name as argument. The real command line goes to QTest::qExec,
    // so test options such as a function name do not reach the program.
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    TMailApp app(appArgc, appArgv);
    app.Start();
    PreferencesTest t(app);
    return QTest::qExec(&t, argc, argv);
}

#include "preferences_test.moc"
