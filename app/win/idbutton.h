// A dialog's push button named after its control id ("id1", "id998"), so tests and the dialog
// code find it by id. It is never the automatic default: only the button a dialog makes default
// answers Enter.
#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace tarnel {

QPushButton* IdButton(QWidget* parent, const QString& text, int id);

}  // namespace tarnel
