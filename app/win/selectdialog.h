// The selection dialog over a list of names, in two forms.
//
// Multiple selection (MULTISELDLG): list 101 with multiple selection, OK 1, Cancel 2, the "all"
// button 104 and Help 998. Single selection (SINGLESELDLG): list 101 with one selection, OK 1,
// Cancel 2, Help 998. The caption (and in the multiple form the "all" button's text) come from
// the string table. OK with nothing selected shows "No Folders Selected!" and keeps the dialog
// open, whatever the names are; otherwise the chosen names, in list order, replace the list and
// the dialog ends with OK. The "all" button selects every name and then acts as OK. Help opens
// the dialog's help key when it has one.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

namespace tarnel {

class IMessageBox;
class IHelpSystem;

class TSelectDialog : public QDialog {
    Q_OBJECT
  public:
    enum class Form { Multiple, Single };

    // `names` is read at set-up and replaced by the chosen names on OK.
    TSelectDialog(QWidget* parent, std::vector<std::string>& names, Form form, int captionId,
                  int allButtonId, IMessageBox& box, IHelpSystem* help = nullptr,
                  std::string helpKey = {});

    QListWidget* List() const { return list_; }

  protected:
    void done(int result) override;
    // The checks a derived dialog runs after the selection check passed, before the chosen names
    // replace the list; false keeps the dialog open (or the check has closed it).
    virtual bool MoreChecks() { return true; }

    void Ok();
    void All();

  private:
    std::vector<std::string>& names_;
    Form form_;
    IMessageBox& box_;
    IHelpSystem* help_;
    std::string helpKey_;
    QListWidget* list_;
};

}  // namespace tarnel
