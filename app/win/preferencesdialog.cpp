/*
 * Builds the preferences form, fills it from the settings and writes it back on OK. The controls
 * are not kept as members: each gets an object name made from its id, and Fill and Data look them
 * up again by that id. Fill spreads one TPreferencesData over the controls and Data collects one
 * from them, so a new setting needs a line in both. The constructor must call Fill last, when
 * every control exists, and accept passes Data to WritePreferences before it lets the dialog
 * close.
 */
#include "app/win/preferencesdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cerrno>

#include "app/win/bigedit.h"
#include "app/win/helpsystem.h"
#include "app/win/idbutton.h"
#include "app/win/portsdialog.h"
#include "platform/messagebox.h"
#include "platform/settings.h"

namespace tarnel {
namespace {

// These numbers become the object names, so a control and its lookups in Fill and Data must use
// the same constant. A lookup with the wrong id or widget type finds nothing and gives a null
// pointer.
constexpr int kFileToInBox = 101, kDiscard = 102, kAlwaysFetch = 104, kRedial = 106, kService = 107,
              kFolder = 108, kToDesktop = 109, kToFolder = 110, kWordWrap = 112, kInitString = 114,
              kPorts = 120, kHelp = 998;
constexpr const char* kHelpKey = "Preferences Dialog";

// Returns the widget with its own type, so that a control can be created, named and added to a
// layout in one expression.
template <class W>
W* Named(W* w, int id) {
    w->setObjectName(QStringLiteral("id%1").arg(id));
    return w;
}

// The field takes one character fewer than the limit: a limit of 10 allows 9 characters.
QLineEdit* LimitedEdit(QWidget* parent, int id, size_t limit) {
    auto* e = Named(new QLineEdit(parent), id);
    e->setMaxLength(int(limit) - 1);
    return e;
}

// Items keep the order of the names, so an item's index is also its index in the vector. The
// service and folder settings rely on this, as they are stored in TPreferencesData as indexes.
QComboBox* NameList(QWidget* parent, int id, const std::vector<std::string>& names) {
    auto* c = Named(new QComboBox(parent), id);
    for (const std::string& n : names)
        c->addItem(TextFromBytes(n));
    return c;
}

}  // namespace

TPreferencesDialog::TPreferencesDialog(QWidget* parent, TSettings& settings,
                                       std::vector<std::string> services,
                                       std::vector<std::string> folders, IMessageBox* box,
                                       IHelpSystem* help)
    : QDialog(parent), settings_(settings), box_(box), help_(help) {
    setObjectName(QStringLiteral("PREFERENCES"));
    setWindowTitle(QStringLiteral("Preferences:"));

    // Radio buttons exclude each other among those with the same parent. Each pair therefore has
    // its own group box as parent; with the dialog as common parent, choosing a letter action
    // would clear the double-click choice.
    auto* delivered = new QGroupBox(QStringLiteral("Delivered Letters:"), this);
    auto* deliveredLayout = new QVBoxLayout(delivered);
    deliveredLayout->addWidget(
        Named(new QRadioButton(QStringLiteral("File to In &Box"), delivered), kFileToInBox));
    deliveredLayout->addWidget(
        Named(new QRadioButton(QStringLiteral("&Discard"), delivered), kDiscard));

    auto* calling = new QGroupBox(QStringLiteral("When calling Mail Services:"), this);
    auto* callingLayout = new QFormLayout(calling);
    QLineEdit* redial = LimitedEdit(calling, kRedial, kRedialLimit);
    // Widths are measured in characters of the field's own font, here ten zeros, so they scale
    // with the font.
    redial->setMaximumWidth(redial->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10);
    callingLayout->addRow(QStringLiteral("&Redial Attempts:"), redial);
    QLineEdit* init = LimitedEdit(calling, kInitString, kModemInitLimit);
    init->setMinimumWidth(init->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 26);
    callingLayout->addRow(QStringLiteral("Modem &Init String:"), init);
    callingLayout->addRow(QStringLiteral("Default &Service:"),
                          NameList(calling, kService, services));
    callingLayout->addRow(
        Named(new QCheckBox(QStringLiteral("&Always Fetch New Mail"), calling), kAlwaysFetch));

    auto* dblClick = new QGroupBox(QStringLiteral("When Dbl-Click on In Box:"), this);
    auto* dblLayout = new QGridLayout(dblClick);
    dblLayout->addWidget(
        Named(new QRadioButton(QStringLiteral("To Des&ktop"), dblClick), kToDesktop), 0, 0);
    dblLayout->addWidget(
        Named(new QRadioButton(QStringLiteral("To &Folder:"), dblClick), kToFolder), 1, 0);
    QComboBox* folderList = NameList(dblClick, kFolder, folders);
    dblLayout->addWidget(folderList, 1, 1);
    dblLayout->setColumnStretch(1, 1);

    auto* wrapRow = new QHBoxLayout;
    QLineEdit* wrap = LimitedEdit(this, kWordWrap, kWordWrapLimit);
    // Shares the redial field's width so that the two number fields look alike.
    wrap->setMaximumWidth(redial->maximumWidth());
    auto* wrapLabel = new QLabel(QStringLiteral("&Word-Wrap Column:"), this);
    wrapLabel->setBuddy(wrap);
    wrapRow->addWidget(wrapLabel);
    wrapRow->addWidget(wrap);
    wrapRow->addStretch(1);

    auto* left = new QVBoxLayout;
    left->addWidget(delivered);
    left->addWidget(dblClick);
    left->addLayout(wrapRow);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(calling);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 2);
    columns->addLayout(right, 3);

    QPushButton* ports = IdButton(this, QStringLiteral("&Ports..."), kPorts);
    ports->setToolTip(QStringLiteral("Which serial device each of COM1 to COM4 opens"));
    QPushButton* ok = IdButton(this, QStringLiteral("OK"), 1);
    ok->setDefault(true);
    QPushButton* cancel = IdButton(this, QStringLiteral("Cancel"), 2);
    QPushButton* helpButton = IdButton(this, QStringLiteral("Help"), kHelp);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ports);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(helpButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        // Without a help system the button stays visible and does nothing.
        if (help_) help_->Key(kHelpKey);
    });
    connect(ports, &QPushButton::clicked, this, [this] {
        // Works on the same profile as this dialog. The hook has to run between construction and
        // exec, because exec returns only when the ports dialog is closed.
        TPortsDialog dialog(this, settings_.Profile(), box_);
        if (preparePorts) preparePorts(dialog);
        dialog.exec();
    });
    // Choosing a folder chooses "To Folder:".
    connect(folderList, &QComboBox::activated, this,
            [this] { Control<QRadioButton>(kToFolder)->setChecked(true); });

    // The two vectors may be moved from only here, after NameList has copied their names into the
    // lists.
    Fill(ReadPreferences(settings_, std::move(services), std::move(folders)));
}

// Sets every control from d and keeps the name lists, which no control hands back in their stored
// form. Checking one radio button of a pair clears the other, so one call for each pair is enough.
void TPreferencesDialog::Fill(const TPreferencesData& d) {
    services_ = d.services;
    folders_ = d.folders;
    Control<QRadioButton>(d.discard ? kDiscard : kFileToInBox)->setChecked(true);
    Control<QLineEdit>(kRedial)->setText(QString::fromStdString(d.redialCount));
    Control<QLineEdit>(kInitString)->setText(TextFromBytes(d.modemInitString));
    Control<QComboBox>(kService)->setCurrentIndex(d.service);
    Control<QCheckBox>(kAlwaysFetch)->setChecked(d.alwaysFetch);
    Control<QRadioButton>(d.toFolder ? kToFolder : kToDesktop)->setChecked(true);
    // Setting the index from code does not emit activated, so restoring the folder does not switch
    // the choice to "To Folder:". Only a pick by the user does.
    Control<QComboBox>(kFolder)->setCurrentIndex(d.folder);
    Control<QLineEdit>(kWordWrap)->setText(QString::fromStdString(d.wordWrap));
}

// The reverse of Fill. One button of each radio pair is read, since the other is its opposite:
// discard false means the letter is filed. A list without a selection, such as an empty one, gives
// index -1.
TPreferencesData TPreferencesDialog::Data() const {
    TPreferencesData d;
    d.services = services_;
    d.folders = folders_;
    d.discard = Control<QRadioButton>(kDiscard)->isChecked();
    d.redialCount = Control<QLineEdit>(kRedial)->text().toStdString();
    d.modemInitString = Control<QLineEdit>(kInitString)->text().toStdString();
    d.service = Control<QComboBox>(kService)->currentIndex();
    d.alwaysFetch = Control<QCheckBox>(kAlwaysFetch)->isChecked();
    d.toFolder = Control<QRadioButton>(kToFolder)->isChecked();
    d.folder = Control<QComboBox>(kFolder)->currentIndex();
    d.wordWrap = Control<QLineEdit>(kWordWrap)->text().toStdString();
    return d;
}

void TPreferencesDialog::accept() {
    // Cleared so that the error shown comes from this write and not from an earlier call.
    errno = 0;
    if (!WritePreferences(settings_, Data())) {
        if (box_) ShowFileError(*box_, FileErrorFromErrno(errno), settings_.Profile().Path());
        // Returning without QDialog::accept keeps the dialog open with the user's input intact,
        // ready for another try.
        return;
    }
    QDialog::accept();
}

// Both accept and reject end here, so help is closed whichever way the dialog ends. A failed write
// does not come this far and leaves help open.
void TPreferencesDialog::done(int result) {
    if (help_) help_->Quit();
    QDialog::done(result);
}

}  // namespace tarnel
