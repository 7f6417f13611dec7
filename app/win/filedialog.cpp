/*
 * Turns a TFileChoice into a set-up QFileDialog, runs it and hands back the chosen path.
 * ChooseFile gets its filters from QtFilter and shows the dialog through RunDialog, so a given
 * runner replaces exec() without any other change.
 */
#include "app/win/filedialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QStringList>

namespace tarnel {

int RunDialog(QDialog& dialog, const TDialogRunner& run) {
    return run ? run(dialog) : dialog.exec();
}

// "Text Files (*.TXT)#*.txt#All Files (*.*)#*.*#" splits into five parts, the last one empty. The
// loop takes the pairs at 0 and 2 and stops at 4, where no pattern follows.
QString QtFilter(std::string_view spec) {
    QStringList parts = QString::fromUtf8(spec.data(), qsizetype(spec.size())).split('#');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        // The bracketed pattern is cut off the name, because a new one is added below. A name that
        // begins with its only bracket is kept whole.
        if (qsizetype open = name.lastIndexOf('('); open > 0) name = name.left(open).trimmed();
        // "*.*" means every file, with or without a dot; patterns match either case.
        QString pattern =
            parts[i + 1] == QStringLiteral("*.*") ? QStringLiteral("*") : parts[i + 1];
        // "*.txt" becomes "*.txt *.TXT"; a pattern already in upper case isn't doubled.
        if (pattern != QStringLiteral("*") && pattern.toUpper() != pattern)
            pattern += ' ' + pattern.toUpper();
        filters << QStringLiteral("%1 (%2)").arg(name, pattern);
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> ChooseFile(QWidget* owner, const TFileChoice& choice,
                                      const TDialogRunner& run, bool* append) {
    QFileDialog dialog(owner, QString::fromUtf8(choice.title.c_str()));
    dialog.setObjectName(QStringLiteral("FileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(choice.mustExist ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(choice.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !choice.confirmOverwrite);
    dialog.setNameFilter(QtFilter(choice.filter));
    dialog.setDefaultSuffix(QString::fromUtf8(choice.suffix.c_str()));
    if (!choice.initial.empty()) dialog.selectFile(QFile::decodeName(choice.initial.c_str()));
    QCheckBox* appendBox = nullptr;
    if (choice.appendBox) {
        appendBox = new QCheckBox(QObject::tr("Append"), &dialog);
        appendBox->setObjectName(QStringLiteral("Append"));
        // Rows count from 0, so rowCount() is the first free row; the box spans all columns.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(appendBox, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // On Cancel, `*append` keeps the value the caller gave it.
    if (RunDialog(dialog, run) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    if (append) *append = appendBox && appendBox->isChecked();
    return std::string(QFile::encodeName(dialog.selectedFiles().first()).constData());
}

}  // namespace tarnel
