/*
 * Edits one mail service through a form built from two tables, one of text fields and one of
 * drop-down lists. The constructor creates the controls and Fill loads them; from then on the
 * fields hold the edits, and Apply is the separate step that copies them into the service. accept
 * checks the name and saves pending Kermit settings, but does not call Apply. Leaving the username
 * or address field may fill in the other, steered by two changed flags. Controls are found by
 * object names made from their ids.
 */
#include "postoffice/win/mailservicedialog.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>

#include "app/win/bigedit.h"
#include "app/win/filedialog.h"
#include "app/win/helpsystem.h"
#include "app/win/idbutton.h"
#include "app/win/portsdialog.h"
#include "exchange/win/kermitdialog.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringids.h"
#include "platform/strings.h"
#include "platform/textcut.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/infoserv.h"

namespace tarnel {
namespace {

constexpr int kBrowseId = 150;
constexpr int kHelpId = 998;
constexpr int kPortId = 141;
constexpr int kDevicesId = 151;
constexpr int kKermitId = 152;
constexpr const char* kHelpKey = "Mail Service Dialog";
constexpr size_t kDomainMax = 80;

// One text line of the form; the limit counts characters and is enforced by the edit control.
struct TextField {
    int id;
    const char* label;
    int limit;
};
// The position in this table is the grid row. Script File is at index 5, which is why the Browse
// button sits in row 5; moving an entry means moving the button too.
const TextField kTexts[] = {
    {TInfoServ::kName, "&Name:", 39},          {TInfoServ::kMailAddress, "Mail-&Address:", 39},
    {TInfoServ::kUsername, "&Username:", 39},  {TInfoServ::kPassword, "Pass&word:", 39},
    {TInfoServ::kPhone, "&Phone:", 39},        {TInfoServ::kScriptFile, "Script &File:", 79},
    {TInfoServ::kYourName, "&Your Name:", 39},
};

// One drop-down list; the table function supplies both the texts shown and the values stored.
struct ListField {
    int id;
    const char* label;
    std::span<const TServTableEntry> (*table)();
};
// Again the position is the grid row: Port is at index 4, so the Devices button stands in row 4.
// The port has an id of the dialog's own because it goes through Port and SetPort, not through the
// numbered fields.
const ListField kLists[] = {
    {TInfoServ::kBaud, "&Baud:", BaudTable},
    {TInfoServ::kParity, "Pa&rity:", ParityTable},
    {TInfoServ::kDataBits, "&Length:", DataBitsTable},
    {TInfoServ::kStopBits, "&Stop:", StopBitsTable},
    {kPortId, "Por&t:", PortTable},
    {TInfoServ::kFlow, "Fl&ow:", FlowTable},
    {TInfoServ::kConnect, "&Connect:", ConnectTable},
};

std::string Stripped(const QString& text) {
    return std::string(StripSpaces(text.toStdString()));
}

}  // namespace

TMailServiceDialog::TMailServiceDialog(QWidget* parent, TInfoServ& service,
                                       const TIdxCollTInfoServ* postOffice, IMessageBox* box,
                                       TSettings* settings, IHelpSystem* help)
    : QDialog(parent),
      service_(service),
      postOffice_(postOffice),
      box_(box),
      settings_(settings),
      help_(help) {
    setObjectName(QStringLiteral("MAILSERVEDITOR"));
    setWindowTitle(QStringLiteral("Edit Mail Service"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (const TextField& f : kTexts) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("id%1").arg(f.id));
        edit->setMaxLength(f.limit);
        auto* label = new QLabel(QString::fromLatin1(f.label), this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    // Must come after the loop, since Edit finds the control by the object name given there.
    Edit(TInfoServ::kPassword)->setEchoMode(QLineEdit::Password);
    QPushButton* browse = IdButton(this, QStringLiteral("Browse..."), kBrowseId);
    grid->addWidget(browse, 5, 2);
    row = 0;
    for (const ListField& f : kLists) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("id%1").arg(f.id));
        auto* label = new QLabel(QString::fromLatin1(f.label), this);
        label->setBuddy(combo);
        grid->addWidget(label, row, 3);
        grid->addWidget(combo, row, 4);
        ++row;
    }
    // Which device each port opens (beyond COM1 to COM4 as names).
    QPushButton* devices = IdButton(this, QStringLiteral("Devic&es..."), kDevicesId);
    devices->setToolTip(QStringLiteral("Which serial device each of COM1 to COM4 opens"));
    // The click handler uses settings_ without a check, so the button has to stay disabled when
    // there are none; the same holds for the Kermit button.
    devices->setEnabled(settings_ != nullptr);
    grid->addWidget(devices, 4, 5);
    // What this service's calls offer a Kermit peer (packets, window, streaming).
    QPushButton* kermit = IdButton(this, QStringLiteral("&Kermit..."), kKermitId);
    kermit->setToolTip(
        QStringLiteral("Packet length, sliding window and streaming of Kermit "
                       "transfers with this service"));
    kermit->setEnabled(settings_ != nullptr);
    grid->addWidget(kermit, 5, 5);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, 0);
    grid->setColumnMinimumWidth(1, 200);

    QPushButton* ok = IdButton(this, QStringLiteral("OK"), 1);
    ok->setDefault(true);
    QPushButton* cancel = IdButton(this, QStringLiteral("Cancel"), 2);
    QPushButton* helpButton = IdButton(this, QStringLiteral("Help"), kHelpId);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(helpButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    // Connected through the base class, but accept is virtual, so the click still reaches the
    // override here with its name check.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        if (help_) help_->Key(kHelpKey);
    });
    connect(browse, &QPushButton::clicked, this, &TMailServiceDialog::Browse);
    connect(devices, &QPushButton::clicked, this, [this] {
        TPortsDialog dialog(this, settings_->Profile(), box_);
        if (preparePorts) preparePorts(dialog);
        dialog.exec();
    });
    connect(kermit, &QPushButton::clicked, this, &TMailServiceDialog::EditKermit);
    connect(Edit(TInfoServ::kUsername), &QLineEdit::textChanged, this,
            [this] { usernameChanged_ = true; });
    connect(Edit(TInfoServ::kMailAddress), &QLineEdit::textChanged, this,
            [this] { addressChanged_ = true; });
    // Losing the focus arrives as an event at the field itself, so the dialog has to watch both
    // fields through a filter.
    Edit(TInfoServ::kUsername)->installEventFilter(this);
    Edit(TInfoServ::kMailAddress)->installEventFilter(this);

    // Kept as a replaceable function so that Browse can be given another way of choosing a file;
    // the argument is the starting file name.
    chooseFile = [this](const QString& initial) {
        return QFileDialog::getOpenFileName(
            this, QString::fromUtf8(LoadString(StringId::OpenScriptTitle).data()), initial,
            QtFilter(LoadString(StringId::ScriptFilter)));
    };

    // setText emits textChanged, so filling the form sets both flags. They are cleared afterwards,
    // or merely passing through a field would overwrite the other one.
    Fill();
    usernameChanged_ = false;
    addressChanged_ = false;
}

TMailServiceDialog::~TMailServiceDialog() {
    // Drops any edit name however the dialog ends. The service is held by reference and must
    // outlive the dialog.
    service_.SetEditName(std::nullopt);
}

QLineEdit* TMailServiceDialog::Edit(int id) const {
    return findChild<QLineEdit*>(QStringLiteral("id%1").arg(id));
}

QComboBox* TMailServiceDialog::Combo(int id) const {
    return findChild<QComboBox*>(QStringLiteral("id%1").arg(id));
}

// Meant for a single run: the list entries are appended, so a second call would double them. They
// go in table order, which lets Apply use the list's index as the table's.
void TMailServiceDialog::Fill() {
    for (const TextField& f : kTexts)
        Edit(f.id)->setText(TextFromBytes(service_.GetText(f.id)));
    for (const ListField& f : kLists) {
        QComboBox* combo = Combo(f.id);
        int current;
        if (f.id == TInfoServ::kBaud)
            current = service_.Baud();
        else if (f.id == TInfoServ::kDataBits)
            current = service_.DataBits();
        else if (f.id == kPortId)
            current = service_.Port();
        else
            current = service_.GetNumber(f.id);
        // Stays -1 when the service's value is not in the table. The list then shows no choice,
        // and Apply leaves that value alone.
        int selected = -1, index = 0;
        for (const TServTableEntry& e : f.table()) {
            combo->addItem(QString::fromLatin1(e.text));
            if (e.value == current) selected = index;
            ++index;
        }
        // The baud and data-bits lists match by value, the others by position (the table
        // values of those are their positions).
        combo->setCurrentIndex(selected);
    }
}

QString TMailServiceDialog::MailDomain() const {
    std::string domain = settings_ ? settings_->Profile().GetString(kMainSection, kMailDomainKey,
                                                                    kDefaultMailDomain, kDomainMax)
                                   : std::string(kDefaultMailDomain);
    return QString::fromStdString(domain);
}

bool TMailServiceDialog::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusOut) {
        if (watched == Edit(TInfoServ::kUsername)) UsernameLeft();
        if (watched == Edit(TInfoServ::kMailAddress)) AddressLeft();
    }
    // The event is passed on, so the field still does its own work on losing the focus.
    return QDialog::eventFilter(watched, e);
}

// Derives the address from the username for two known service names: the first takes the username
// as it is, the second adds "@" and MailDomain(), so user "ann" with domain "host" gives
// "ann@host". Other names leave the address alone. The flags are cleared last because setText has
// just set addressChanged_ through its signal.
void TMailServiceDialog::UsernameLeft() {
    if (!usernameChanged_) return;
    QString name = Edit(TInfoServ::kName)->text().left(39);
    QString user = Edit(TInfoServ::kUsername)->text();
    QLineEdit* address = Edit(TInfoServ::kMailAddress);
    if (name == QStringLiteral("CompuServe"))
        address->setText(user);
    else if (name == QStringLiteral("World Unix"))
        address->setText(user + '@' + MailDomain());
    usernameChanged_ = false;
    // Filling the address is not a change the user made there.
    addressChanged_ = false;
}

// The reverse of UsernameLeft, but just for the service whose address equals its username; an
// address with a domain is not taken apart.
void TMailServiceDialog::AddressLeft() {
    if (!addressChanged_) return;
    if (Edit(TInfoServ::kName)->text().left(39) == QStringLiteral("CompuServe")) {
        Edit(TInfoServ::kUsername)->setText(Edit(TInfoServ::kMailAddress)->text());
        // Set a moment ago by the setText above; left standing, it would make UsernameLeft write
        // the address again.
        usernameChanged_ = false;
    }
    addressChanged_ = false;
}

// Cancelling gives an empty name and keeps the field. A choice is reduced to what follows the last
// slash, "/home/ann/login.scr" to "login.scr"; without a slash lastIndexOf returns -1, so the cut
// starts at 0 and the whole text stays.
void TMailServiceDialog::Browse() {
    QString initial = Edit(TInfoServ::kScriptFile)->text().left(79);
    if (initial.startsWith(' ')) initial.clear();
    QString chosen = chooseFile ? chooseFile(initial) : QString();
    if (chosen.isEmpty()) return;
    // Scripts live in the data directory: only the bare name is kept.
    QString bare = chosen.mid(chosen.lastIndexOf('/') + 1).left(79);
    Edit(TInfoServ::kScriptFile)->setText(bare);
}

// Tells an existing service from a new one by its place in the collection. Without a post office
// to ask, the service counts as stored.
bool TMailServiceDialog::Stored() const {
    return !postOffice_ || postOffice_->PositionOf(&service_) >= 0;
}

// Runs the Kermit dialog on a copy. Accepted settings wait in kermit_, are shown again if the
// dialog is reopened, and reach the profile in SaveKermit; cancelling the mail service dialog
// drops them. A name is required because the settings are kept by service name.
void TMailServiceDialog::EditKermit() {
    std::string name = Stripped(Edit(TInfoServ::kName)->text().left(39));
    if (name.empty()) {
        if (box_) box_->Beep(BeepKind::Exclamation);
        return;
    }
    // Until OK a stored service's settings are still under its stored name; a new service
    // starts from what a call under the typed name would use.
    TKermitSettings now = kermit_ ? *kermit_
                                  : TKermitSettings::ForService(&settings_->Profile(),
                                                                Stored() ? service_.Name() : name);
    TKermitDialog dialog(this, now, name);
    if (prepareKermit) prepareKermit(dialog);
    if (dialog.exec() == QDialog::Accepted) kermit_ = dialog.Settings();
}

// Must run before Apply, while service_.Name() still gives the old name. The rename comes first so
// that the settings edited here are then written under the new name and win over the moved ones. A
// new service has nothing to rename.
bool TMailServiceDialog::SaveKermit(const std::string& name) {
    if (!settings_) return true;
    TProfile& profile = settings_->Profile();
    // Cleared because the error shown below is taken from errno, which could still hold a value
    // from an earlier call.
    errno = 0;
    bool ok =
        !renamed_ || !Stored() || TKermitSettings::RenameService(profile, service_.Name(), name);
    if (ok && kermit_) ok = kermit_->SaveForService(profile, name);
    if (!ok && box_) ShowFileError(*box_, FileErrorFromErrno(errno), profile.Path());
    return ok;
}

// Returning without QDialog::accept keeps the dialog open, so a taken name or a failed save leaves
// the user at the form with the input intact.
void TMailServiceDialog::accept() {
    std::string name = Stripped(Edit(TInfoServ::kName)->text());
    if (postOffice_) {
        // The typed name is lent to the service just for the check and taken back at once, so a
        // refused name leaves no trace.
        service_.SetEditName(name);
        bool free = postOffice_->NameIsFree(name, &service_);
        service_.SetEditName(std::nullopt);
        if (!free) {
            if (box_) box_->Beep(BeepKind::Exclamation);
            return;
        }
    }
    // Compares stripped text: "Home" typed as " Home " is no rename.
    renamed_ = name != service_.Name();
    if (!SaveKermit(name)) return;
    QDialog::accept();
}

// OK, Cancel and Escape all end here, which makes it the one place to close the help.
void TMailServiceDialog::done(int result) {
    if (help_) help_->Quit();
    QDialog::done(result);
}

void TMailServiceDialog::Apply() {
    for (const TextField& f : kTexts) {
        QString text = Edit(f.id)->text();
        // The password is taken exactly as typed, since spaces may belong to it; the other texts
        // lose theirs at both ends.
        service_.SetText(f.id, f.id == TInfoServ::kPassword ? text.toStdString() : Stripped(text));
    }
    for (const ListField& f : kLists) {
        int index = Combo(f.id)->currentIndex();
        // No choice in the list means Fill found no matching entry, so the service keeps the value
        // it had.
        if (index < 0) continue;
        int value = f.table()[size_t(index)].value;
        if (f.id == kPortId)
            service_.SetPort(value);
        else
            service_.SetNumber(f.id, value);
    }
}

}  // namespace tarnel
