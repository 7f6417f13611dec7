/*
 * Shows how far a compile has come in three labels. The constructor fills in the script name and
 * puts the window up itself, so the caller needs no show(); later calls to Show replace the other
 * two labels.
 */
#include "exchange/win/compiledialog.h"

#include <QFormLayout>
#include <QLabel>

#include "app/win/bigedit.h"

namespace tarnel {
namespace {

QLabel* Field(QWidget* parent, int id) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("id%1").arg(id));
    // Plain text keeps Qt from reading a name such as "<b>x" as markup.
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(220);
    return l;
}

}  // namespace

TCompileDialog::TCompileDialog(QWidget* parent, std::string_view scriptFile) : QDialog(parent) {
    setObjectName(QStringLiteral("COMPILEDLG"));
    setWindowTitle(QStringLiteral("Script File:"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setModal(false);
    file_ = Field(this, 101);
    state_ = Field(this, 102);
    line_ = Field(this, 103);
    auto* form = new QFormLayout(this);
    form->addRow(tr("Script:"), file_);
    form->addRow(tr("State:"), state_);
    form->addRow(tr("Line:"), line_);
    file_->setText(TextFromBytes(scriptFile));
    show();
    repaint();
}

void TCompileDialog::Show(std::string_view stateName, int line) {
    state_->setText(TextFromBytes(stateName));
    line_->setText(QString::number(line));
    repaint();
}

}  // namespace tarnel
