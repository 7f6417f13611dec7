// The file-open dialog as the commands use it: a filter text of the string table ("#" between
// description and pattern, "Text Files (*.TXT)#*.txt#All Files (*.*)#*.*#") turned into Qt's
// filters, a title, a default extension, whether the file must exist, whether to ask before
// overwriting, and the Export Letter form with an "Append" check box.
//
// The dialog is Qt's own (not the desktop's), so that the check box can join it and tests can
// drive it. Every command runs it through a TDialogRunner: exec() in the program, a test's
// function in tests.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QDialog;
class QWidget;

namespace tarnel {

using TDialogRunner = std::function<int(QDialog&)>;

// Runs `dialog` through `run`, or exec() when there is none.
int RunDialog(QDialog& dialog, const TDialogRunner& run);

// "Text Files (*.TXT)#*.txt#..." as "Text Files (*.txt *.TXT);;All Files (*)".
QString QtFilter(std::string_view spec);

struct TFileChoice {
    std::string initial;  // the file name the dialog starts with
    std::string filter;   // the string table's "#" form
    std::string title;
    std::string suffix;  // added to a name typed without one
    bool mustExist = false;
    bool confirmOverwrite = false;
    bool appendBox = false;  // show the "Append" check box (its state goes to `append`)
};

// The chosen file's path (in the file system's encoding), or nullopt on Cancel.
std::optional<std::string> ChooseFile(QWidget* owner, const TFileChoice& choice,
                                      const TDialogRunner& run, bool* append = nullptr);

}  // namespace tarnel
