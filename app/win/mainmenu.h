// The main menu "MAINMENU": seven pop-ups (File, Edit, Letter, Mail, Folder, Window, Help) with
// every item's command id, text and starting state, and the accelerators of "MAIL_ACCEL" (F1,
// Alt+Del, Ctrl+R, Alt+C, Ctrl+F, Alt+G) as shortcuts of their items.
//
// Each item is a QAction whose object name is "id<command>" and whose data is the command id;
// its status tip says what the command does.
// The menu only builds the actions; whoever owns the window connects them to its commands. The
// Window pop-up is the sixth (position 5), where the window list goes.
#pragma once

#include <map>

class QAction;
class QMenu;
class QMenuBar;

namespace tarnel {

inline constexpr int kWindowMenuPosition = 5;

class TMainMenu {
  public:
    // Fills `bar` (owned by the caller's window) with the pop-ups and their actions.
    explicit TMainMenu(QMenuBar* bar);

    QAction* Action(int command) const;
    const std::map<int, QAction*>& Actions() const { return actions_; }
    QMenu* WindowMenu() const { return windowMenu_; }

  private:
    std::map<int, QAction*> actions_;
    QMenu* windowMenu_ = nullptr;
};

}  // namespace tarnel
