// TPollingDialog: the polling options (POLLING_DLG, caption "Polling Options:").
//
// Check box 104 "A&nnounce New Mail"; drop-down lists 102 "Fetch &Default:" and 103
// "Fetch &All:" with the 14 interval choices; buttons 1 "&Ok", 2 "&Cancel", 998 "&Help". It opens
// with the "Polling" keys as they are in the profile (a number of minutes that is no choice shows
// as the nearest choice below it; 960 or more selects nothing, which stores 0). "&Ok" writes
// FetchDefault, FetchAll and Announce and gives the new intervals to the schedule, whose due times
// start again from `now`; when the profile cannot be written the file error is shown and the
// dialog stays open, the schedule as it was. "&Cancel" changes nothing. "&Help" opens the help page
// "Mail Poll Dialog", which closes with the dialog.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;

namespace tarnel {

class IHelpSystem;
class IMessageBox;
class TPollSchedule;
class TSettings;

class TPollingDialog final : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kFetchDefault = 102, kFetchAll = 103, kAnnounce = 104, kHelp = 998;
    static constexpr const char* kHelpKey = "Mail Poll Dialog";

    TPollingDialog(QWidget* parent, TSettings& settings, TPollSchedule& schedule, uint32_t now,
                   IMessageBox* box = nullptr, IHelpSystem* help = nullptr);

  protected:
    void done(int result) override;

  private:
    bool Store();

    TSettings& settings_;
    TPollSchedule& schedule_;
    uint32_t now_;
    IMessageBox* box_;
    IHelpSystem* help_;
    bool helpOpen_ = false;
    QComboBox* fetchDefault_;
    QComboBox* fetchAll_;
    QCheckBox* announce_;
};

}  // namespace tarnel
