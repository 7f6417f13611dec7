// The list window of the post office and the address book: a sorted list (id 201) above three
// buttons, New (202) at the bottom left, Edit (204) in the middle and Delete (203) at the right;
// a double click on a line acts as Edit.
//
// The window is 300 x 250 pixels, starts minimised and can only be iconised: it has no maximise
// box and no sizing frame, and Close minimises it. Focus given to the window goes to the list;
// while it is the active child it enables no command.
//
// Desktop record, after the gray window's: version byte 0x10, then four rectangles of four words
// each (x, y, width, height): the window's, then those of New, Delete and Edit. The controls
// themselves are rebuilt by the window, so no record of theirs is kept. A version other than 0x10
// fails the stream and shows "Corrupt Desktop File" (string 89, caption 51).
#pragma once

#include <QString>

#include "app/win/graywindow.h"

class QListWidget;
class QPushButton;

namespace tarnel {

class TListWindow : public TGrayWindow {
    Q_OBJECT
  public:
    static constexpr int kListId = 201;
    static constexpr int kNewId = 202;
    static constexpr int kDeleteId = 203;
    static constexpr int kEditId = 204;
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 250;

    TListWindow(const QString& title, const QString& icon);

    QListWidget* List() const { return list_; }
    QPushButton* Button(int id) const;
    // The selected line, or an empty string when none is selected.
    QString SelectedLine() const;
    // Adds a line (sorted) and selects it when asked.
    void AddLine(const QString& text, bool select);
    // Removes the first line that equals `text` exactly; false when there is none.
    bool RemoveLine(const QString& text);

    void SetupWindow() override;
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

    // The button commands, also for tests.
    virtual void NewEntry() = 0;
    virtual void EditEntry() = 0;
    virtual void DeleteEntry() = 0;

  protected:
    void Activated(bool active) override;
    void closeEvent(QCloseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

  private:
    QListWidget* list_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
};

}  // namespace tarnel
