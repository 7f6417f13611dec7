// CCVIEWER ("CC List:"): the display names of a letter's carbon copies (list 102) and OK.
#pragma once

#include <QDialog>

class QListWidget;

namespace tarnel {

class TLetter;

class TCCViewer : public QDialog {
    Q_OBJECT
  public:
    TCCViewer(QWidget* parent, const TLetter& letter);
    QListWidget* List() const { return list_; }

  private:
    QListWidget* list_;
};

}  // namespace tarnel
