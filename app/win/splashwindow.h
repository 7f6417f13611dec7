// SPLASHDLG: shown centred on the screen while the program starts, with the caption
// "Tarnel Mail", the program icon and the version text; closed at the end of the frame's set-up.
#pragma once

#include <QDialog>

namespace tarnel {

class TSplashWindow : public QDialog {
    Q_OBJECT
  public:
    TSplashWindow();
    // Centres, shows and paints at once.
    void ShowNow();
};

}  // namespace tarnel
