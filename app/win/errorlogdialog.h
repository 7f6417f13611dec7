// The error-log dialog LOGDLG: a list of lines, shown in the order given (unsorted), and an
// Ok button. The caption is a string from the table.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

namespace tarnel {

class TErrorLogDialog : public QDialog {
    Q_OBJECT
  public:
    // `lines` are not owned; they are copied into the list at set-up.
    TErrorLogDialog(QWidget* parent, const std::vector<std::string>& lines, int captionId,
                    const char* dialogName = "LOGDLG");
};

}  // namespace tarnel
