/*
 * Keeps the whole main menu in one constant table and builds the Qt menus from it in a single pass
 * of the constructor. Rows are read in order, and the current target menu switches into a
 * cascading pop-up and back as marker rows come by. Command rows become actions that their menus
 * own; the map keeps bare pointers to them for Action(), so these pointers are valid only while
 * the menu bar's menus live.
 */
#include "app/win/mainmenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "app/commandids.h"
#include "app/win/commandhints.h"

namespace tarnel {
namespace {

// One line of a pop-up: an item, a separator (command 0, no text) or a cascading pop-up (command
// 0 with a text; its items follow up to the matching End).
struct TItem {
    int command;
    const char* text;
    bool grayed = false;
    // Separate from the key shown in the text: Cut reads "Shift+Del" but has null here, so this
    // class sets no shortcut for it.
    const char* key = nullptr;  // the accelerator, when the item has one
};
constexpr TItem Separator{0, nullptr};
// Leads back to the top-level pop-up, not to the enclosing one, so cascades can be only one level
// deep.
constexpr TItem End{-1, nullptr};

struct TPopup {
    const char* title;
    // The list only refers to its rows. They last as long as kMenu because the table is
    // initialised directly from braces at namespace scope.
    std::initializer_list<TItem> items;
};

// The order of the pop-ups matters, because the window menu is found by its position. A command
// should stand here once: the action map keeps one action per id, and a second row would replace
// the first in lookups.
const TPopup kMenu[] = {
    {"&File",
     {
         {0, "&Import"},
         {Cmd::ImportLetter, "&Letter..."},
         {Cmd::ImportAddressBook, "&Address Book..."},
         End,
         {0, "&Export"},
         {Cmd::ExportLetter, "&Letter...", true},
         {Cmd::ExportAddressBook, "&Address Book..."},
         End,
         Separator,
         {Cmd::Backup, "&Backup..."},
         {Cmd::Restore, "R&estore..."},
         Separator,
         {Cmd::Print, "&Print...", true},
         {Cmd::PrinterSetup, "P&rinter Setup..."},
         Separator,
         {Cmd::Preferences, "Pre&ferences..."},
         Separator,
         {Cmd::Exit, "E&xit\tAlt+F4"},
     }},
    {"&Edit",
     {
         {Cmd::EditUndo, "&Undo\tAlt+Bksp"},
         Separator,
         {Cmd::EditCut, "Cu&t\tShift+Del"},
         {Cmd::EditCopy, "&Copy\tCtrl+Ins"},
         {Cmd::EditPaste, "&Paste\tShift+Ins"},
         {Cmd::EditDelete, "De&lete\tDel"},
     }},
    {"&Letter",
     {
         {Cmd::NewLetter, "&New..."},
         Separator,
         {Cmd::CreateReply, "Create &Reply\tCtrl+R", true, "Ctrl+R"},
         {Cmd::Forward, "&Forward\tCtrl+F", true, "Ctrl+F"},
         {Cmd::EditCc, "Edit &CC\tAlt+C", true, "Alt+C"},
         {Cmd::DeleteLetter, "&Delete\tAlt+Del", true, "Alt+Del"},
         Separator,
         {Cmd::ToDesktop, "&To Desktop", true},
         {Cmd::ToOutBox, "To &Outbox", true},
         {Cmd::ToFolder, "To Fo&lder...", true},
         Separator,
         {Cmd::GrabAddress, "&Grab Address...\tAlt+G", true, "Alt+G"},
     }},
    {"&Mail",
     {
         {Cmd::DeliverLetter, "Deliver &Letter", true},
         {Cmd::DeliverOutBox, "Deliver &Out Box", true},
         Separator,
         {Cmd::Fetch, "&Fetch..."},
         {Cmd::FetchDefault, "Fetch from &Default"},
         {Cmd::FetchAll, "Fetch from &All"},
         Separator,
         {Cmd::Poll, "&Poll..."},
         Separator,
         {Cmd::AbortCall, "A&bort Phone Connection...", true},
     }},
    {"F&older",
     {
         {Cmd::NewFolder, "&New..."},
         {Cmd::DeleteFolder, "&Delete", true},
         {Cmd::RenameFolder, "&Rename...", true},
     }},
    {"&Window",
     {
         {Cmd::Cascade, "&Cascade"},
         {Cmd::Tile, "&Tile"},
         {Cmd::ArrangeIcons, "Arrange &Icons"},
     }},
    {"&Help",
     {
         {Cmd::HelpContents, "On &Contents"},
         {Cmd::HelpOnContext, "On Conte&xt\tF1", false, "F1"},
         {Cmd::HelpDesktop, "On &Desktop"},
         {Cmd::HelpGettingStarted, "Getting &Started"},
         {Cmd::HelpOnHelp, "How to Use &Help"},
         Separator,
         {Cmd::About, "&About Tarnel Mail..."},
     }},
};

}  // namespace

TMainMenu::TMainMenu(QMenuBar* bar) {
    for (const TPopup& popup : kMenu) {
        QMenu* top = bar->addMenu(QString::fromUtf8(popup.title));
        QMenu* menu = top;
        for (const TItem& item : popup.items) {
            // The markers are tested before real commands. In File, "&Import" redirects the next
            // two rows into its cascade, End returns to File, and "&Export" then opens a second
            // cascade beside it.
            if (item.command == End.command) {
                menu = top;
            } else if (item.command == 0 && !item.text) {
                menu->addSeparator();
            } else if (item.command == 0) {
                menu = top->addMenu(QString::fromUtf8(item.text));
            } else {
                // The text keeps its "\t" part: the menu shows it as the key, as written.
                QAction* a = menu->addAction(QString::fromUtf8(item.text));
                a->setObjectName(QStringLiteral("id%1").arg(item.command));
                a->setData(item.command);
                a->setEnabled(!item.grayed);
                if (item.key) a->setShortcut(QKeySequence(QString::fromLatin1(item.key)));
                // A command without a hint keeps an empty status tip.
                if (const TCommandHint* hint = CommandHint(item.command))
                    a->setStatusTip(QString::fromUtf8(hint->hint));
                actions_[item.command] = a;
            }
        }
        // The bar holds one action per pop-up added, so the count is 6 right after the sixth,
        // Window. This needs a bar that was empty at the start; one earlier entry would make it
        // pick Folder.
        if (bar->actions().size() == kWindowMenuPosition + 1) windowMenu_ = top;
    }
}

// Null for an id that has no row in the table, so callers must check the result. Separators and
// cascade titles are never found here.
QAction* TMainMenu::Action(int command) const {
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

}  // namespace tarnel
