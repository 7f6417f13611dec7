// CCEDITOR ("Enter CC List:"): the carbon copies of a New letter.
//
// Combo box 101 (127 characters) lists the address-book names of the letter's service and
// completes typed names among them; list 102 (multiple selection) holds the carbon copies' display
// names. Add (103) appends the combo's text (spaces at both ends removed) unless it is empty or
// already listed; Delete (104) removes the selected lines; a double click on a single selected
// line takes it back into the combo for editing. Both buttons start disabled.
//
// OK with the focus in the combo and Add enabled acts as Add (so Enter adds). Otherwise an empty
// list asks "The CC List is empty.  Do you really want to close this dialog?" first; then the
// letter's carbon copies are replaced by the lines, in list order, skipping a line whose display
// name or address an earlier carbon copy already has. Each is linked to the person of the
// letter's service it names, else kept literal. Cancel changes nothing.
#pragma once

#include <QDialog>

class QComboBox;
class QListWidget;
class QPushButton;

namespace tarnel {

class IHelpSystem;
class IMessageBox;
class TIdxCollTPerson;
class TLetter;

class TCCEditor : public QDialog {
    Q_OBJECT
  public:
    TCCEditor(QWidget* parent, TLetter& letter, const TIdxCollTPerson* book, IMessageBox* box,
              IHelpSystem* help);

    QComboBox* Combo() const { return combo_; }
    QListWidget* List() const { return list_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* DeleteButton() const { return delete_; }
    void Add();
    void DeleteSelected();

  public:
    void accept() override;

  protected:
    void done(int result) override;

  private:
    void Edited(const QString& text);
    void DoubleClicked();

    TLetter& letter_;
    const TIdxCollTPerson* book_;
    IMessageBox* box_;
    IHelpSystem* help_;
    QComboBox* combo_;
    QListWidget* list_;
    QPushButton* add_;
    QPushButton* delete_;
    QString lastTyped_;
};

}  // namespace tarnel
