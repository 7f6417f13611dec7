// ABOUTDLG: "About Tarnel Mail" with the program icon, the name, the version text and OK.
#pragma once

#include <QDialog>

namespace tarnel {

inline constexpr const char* kVersionText = "Version 0.1";

class TAboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutDialog(QWidget* parent);
};

}  // namespace tarnel
