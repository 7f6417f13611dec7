// NEW_FOLDER_DLG: "New Folder", the prompt "Enter Name of New Folder:" and edit 103 taking at
// most 31 characters. OK with a name that a folder already has shows "That folder already
// exists!" and keeps the dialog open.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace tarnel {

class IMessageBox;
class TFolderDirectory;

class TNewFolderDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kNameMax = 31;
    TNewFolderDialog(QWidget* parent, const TFolderDirectory& folders, IMessageBox& box);

    std::string Name() const;
    QLineEdit* Edit() const { return edit_; }

  private:
    void Ok();

    const TFolderDirectory& folders_;
    IMessageBox& box_;
    QLineEdit* edit_;
};

}  // namespace tarnel
