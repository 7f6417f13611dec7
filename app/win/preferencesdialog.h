// The Preferences dialog (PREFERENCES, "Preferences:"): what happens to delivered letters, where
// a double-clicked In Box letter goes, how mail services are called, and the word-wrap column.
//
// Controls keep their ids as object names: 101 "File to In &Box" and 102 "&Discard" (group
// "Delivered Letters:"); 109 "To Des&ktop", 110 "To &Folder:" and the folder list 108 (group
// "When Dbl-Click on In Box:"); 106 "&Redial Attempts:", 114 "Modem &Init String:", the service
// list 107 "Default &Service:" and 104 "&Always Fetch New Mail" (group "When calling Mail
// Services:"); 112 "&Word-Wrap Column:"; OK (1), Cancel (2), Help (998, "Preferences Dialog") and
// 120 "&Ports...", which opens the ports dialog (the devices behind COM1 to COM4; it writes the
// section "Ports" itself, whether or not OK is pressed here).
//
// The dialog is filled from the profile when it is built and writes the seven keys when OK is
// pressed (app/preferences.h). A profile that cannot be written shows the file error and keeps
// the dialog open. Cancel writes nothing.
#pragma once

#include <QDialog>
#include <functional>

#include "app/preferences.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace tarnel {

class IHelpSystem;
class IMessageBox;
class TPortsDialog;
class TSettings;

class TPreferencesDialog : public QDialog {
    Q_OBJECT
  public:
    // `services` in post office order, `folders` as the folder list has them. `box` and `help`
    // may be null.
    TPreferencesDialog(QWidget* parent, TSettings& settings, std::vector<std::string> services,
                       std::vector<std::string> folders, IMessageBox* box, IHelpSystem* help);

    // The control of that id (object name "id<id>"), for tests.
    template <class W>
    W* Control(int id) const {
        return findChild<W*>(QStringLiteral("id%1").arg(id));
    }
    // Tests drive the ports dialog through this before it runs.
    std::function<void(TPortsDialog&)> preparePorts;

    // The data the controls hold now.
    TPreferencesData Data() const;

    void accept() override;

  protected:
    void done(int result) override;

  private:
    void Fill(const TPreferencesData& data);

    TSettings& settings_;
    IMessageBox* box_;
    IHelpSystem* help_;
    std::vector<std::string> services_, folders_;
};

}  // namespace tarnel
