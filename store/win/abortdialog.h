// The Cancel dialog "AbortDlg" of a print job: modeless, caption "Tarnel Mail", the text
// "Sending letter to print spooler" and the button 2 "Cancel", which has the focus.
//
// It is the job's abort procedure too: at every page end Continue() lets every waiting event
// through (the windows stay painted, Cancel can be pressed) and answers false once the user
// pressed Cancel or Escape.
#pragma once

#include <QDialog>

#include "store/pagesink.h"

namespace tarnel {

class TAbortDialog final : public QDialog, public IPrintAbort {
    Q_OBJECT
  public:
    explicit TAbortDialog(QWidget* owner);

    bool Cancelled() const { return cancelled_; }
    // Page ends seen so far.
    int Pages() const { return pages_; }

    bool Continue() override;

  signals:
    // At every page end, before the waiting events are let through.
    void PageEnded(int pages);

  public slots:
    void reject() override { cancelled_ = true; }

  private:
    bool cancelled_ = false;
    int pages_ = 0;
};

}  // namespace tarnel
