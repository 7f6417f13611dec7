/*
 * Lets the user choose how often mail is fetched and whether new mail is announced. The
 * constructor fills the controls from the settings; every way of closing passes through done(),
 * which calls Store() only for an accepted result. Store() writes the profile first and changes
 * the running schedule last, so the schedule never takes intervals that failed to be saved.
 */
#include "exchange/win/pollingdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>

#include "app/win/bigedit.h"
#include "app/win/helpsystem.h"
#include "app/win/idbutton.h"
#include "exchange/pollschedule.h"
#include "platform/messagebox.h"
#include "platform/settings.h"
#include "platform/stringids.h"
#include "platform/strings.h"

namespace tarnel {
namespace {

// Longest interval text a list shows.
constexpr int kChoiceTextMax = 30;

// Items are added in the order of the schedule's choices, so a list index is also a schedule
// position. Minutes() relies on this to turn the selection back into minutes.
QComboBox* IntervalList(QWidget* parent, int id, int minutes) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QStringLiteral("id%1").arg(id));
    // The interval texts must have consecutive string ids from PollIntervalFirst on, in the order
    // of the choices.
    for (int i = 0; i < TPollSchedule::kChoices; ++i)
        c->addItem(
            TextFromBytes(LoadString(StringId::PollIntervalFirst + i).substr(0, kChoiceTextMax)));
    // The items must be in the list by now, since an index without an item selects nothing.
    c->setCurrentIndex(TPollSchedule::PositionOf(minutes));
    return c;
}

// With nothing selected currentIndex() is -1, which is no position to look up, so it counts as 0
// minutes.
int Minutes(const QComboBox* list) {
    return list->currentIndex() < 0 ? 0 : TPollSchedule::MinutesAt(list->currentIndex());
}

}  // namespace

TPollingDialog::TPollingDialog(QWidget* parent, TSettings& settings, TPollSchedule& schedule,
                               uint32_t now, IMessageBox* box, IHelpSystem* help)
    : QDialog(parent), settings_(settings), schedule_(schedule), now_(now), box_(box), help_(help) {
    setObjectName(QStringLiteral("POLLING_DLG"));
    setWindowTitle(QStringLiteral("Polling Options:"));

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    announce_ = new QCheckBox(QStringLiteral("A&nnounce New Mail"), options);
    announce_->setObjectName(QStringLiteral("id%1").arg(kAnnounce));
    announce_->setChecked(settings_.GetInt(Setting::PollAnnounce) != 0);
    (new QVBoxLayout(options))->addWidget(announce_);

    auto* frequency = new QGroupBox(QStringLiteral("Frequency"), this);
    fetchDefault_ =
        IntervalList(frequency, kFetchDefault, settings_.GetInt(Setting::PollFetchDefault));
    fetchAll_ = IntervalList(frequency, kFetchAll, settings_.GetInt(Setting::PollFetchAll));
    auto* form = new QFormLayout(frequency);
    form->addRow(QStringLiteral("Fetch &Default:"), fetchDefault_);
    form->addRow(QStringLiteral("Fetch &All:"), fetchAll_);

    QPushButton* ok = IdButton(this, QStringLiteral("&Ok"), 1);
    QPushButton* cancel = IdButton(this, QStringLiteral("&Cancel"), 2);
    QPushButton* helpButton = IdButton(this, QStringLiteral("&Help"), kHelp);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        if (!help_) return;
        help_->Key(kHelpKey);
        helpOpen_ = true;
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(helpButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addWidget(frequency);
    layout->addLayout(buttons);
}

// Returns false as soon as one write fails; the later writes are then not tried.
bool TPollingDialog::Store() {
    const int defaultMinutes = Minutes(fetchDefault_), allMinutes = Minutes(fetchAll_);
    // Cleared so that a failure is not reported with an errno left over from some earlier call.
    errno = 0;
    if (!settings_.WriteInt(Setting::PollFetchDefault, defaultMinutes) ||
        !settings_.WriteInt(Setting::PollFetchAll, allMinutes) ||
        !settings_.WriteYesNo(Setting::PollAnnounce, announce_->isChecked())) {
        if (box_) ShowFileError(*box_, FileErrorFromErrno(errno), settings_.Profile().Path());
        return false;
    }
    schedule_.SetIntervals(int16_t(defaultMinutes), int16_t(allMinutes));
    // now_ is the time given to the constructor, not the moment OK was pressed.
    schedule_.Restart(now_);
    return true;
}

void TPollingDialog::done(int result) {
    // Returning before QDialog::done keeps the dialog open with the user's choices still in it.
    if (result == QDialog::Accepted && !Store()) return;
    // Help is closed only if this dialog's button opened it.
    if (help_ && helpOpen_) help_->Quit();
    QDialog::done(result);
}

}  // namespace tarnel
