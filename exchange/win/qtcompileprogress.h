// TQtCompileProgress: ICompileProgress in the program. SetBusy sets the busy cursor over the
// whole program (and puts the one before back); Open, Show and Close drive a TCompileDialog over
// the given parent window. The program hands it to its calls through TCallContext.
#pragma once

#include <QPointer>
#include <QWidget>

#include "exchange/compileprogress.h"

namespace tarnel {

class TCompileDialog;

class TQtCompileProgress final : public ICompileProgress {
  public:
    explicit TQtCompileProgress(QWidget* parent = nullptr) : parent_(parent) {}
    ~TQtCompileProgress() override;
    void SetParent(QWidget* parent) { parent_ = parent; }

    void SetBusy(bool busy) override;
    void Open(std::string_view scriptFile) override;
    void Show(std::string_view stateName, int line) override;
    void Close() override;

    TCompileDialog* Dialog() const { return dialog_; }

  private:
    QPointer<QWidget> parent_;
    QPointer<TCompileDialog> dialog_;
    int busy_ = 0;
};

}  // namespace tarnel
