// TFerrow: the letter list of the box windows, a window of the "FerrowBox" class of libFerrow.
//
// The first TFerrow of the program registers the class with _RegisterList for this program's
// instance; the class stays registered until the program ends. A program-wide count follows the
// existing TFerrow objects. The list posts the drag notifications (2021, 2020) to its parent
// window; see draglist/ferrow.h.
//
// Desktop record: word child id.
#pragma once

#include <QListWidget>
#include <QPointer>

#include "stream/pstream.h"

class QWidget;

namespace tarnel {

class TFerrow : public TPersistent {
  public:
    TFerrow() = default;
    TFerrow(QWidget* parent, int id);
    ~TFerrow() override;
    TFerrow(const TFerrow&) = delete;
    TFerrow& operator=(const TFerrow&) = delete;

    // Creates the list window as a child of `parent` (once).
    void Create(QWidget* parent);
    QListWidget* List() const { return list_; }
    int Id() const { return id_; }

    static int Count();
    // The instance this program registers the class for.
    static const void* ProgramInstance();

    std::string StreamableName() const override { return "TFerrow"; }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  private:
    int id_ = 0;
    bool counted_ = false;
    QPointer<QListWidget> list_;
};

}  // namespace tarnel
