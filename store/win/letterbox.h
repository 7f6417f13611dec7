// The box window: a letter file shown as a list of one line per letter, with a read-only preview
// of the selected letter below it for the In Box, the Out Box and folders.
//
// The window shows a box of the mail desk (store/desk.h; a bundle window shows its bundle's
// file instead, OpenFile) and is the file's list view: the file inserts, deletes and replaces
// lines as it adds and removes letters. Every change (add, delete, move, To Desktop) is one of the
// desk's operations; the window hears of changes, its own and those made elsewhere (a letter filed
// by a call), as one of the desk's observers, and keeps its caption, selection and menus in step.
// While the file is read, lines are collected and handed to the list in one batch. The list is the
// drag list of libFerrow: a letter dragged out of it and dropped somewhere is offered to the frame
// (the window under the drop point, then a queued drop request); the frame moves it.
//
// Commands handled here: Delete (202, with the ConfirmLetterDelete question), To Desktop (203,
// also a double click; the letter's window opens), Create Reply (201, for a received letter) and
// Forward (206) open the new letter's editor, Grab Address (208) and Edit CC (207, the CC list).
// Selection changes update the frame's command states and refresh the preview (queued). Closing a
// box window minimises it.
//
// Desktop record, after the gray window's: format byte 0x10; word list selection (-1 none);
// list pane left, top, width, height; preview pane left, top, width, height (words); word preview
// flag; pointer to the list (TFerrow); with a preview, pointer to the preview (TBigEdit); short
// string title; short string file name. The file name is kept without its directory and joined to
// the data directory when the window is set up, so a moved data directory keeps its boxes.
#pragma once

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/win/frameservices.h"
#include "app/win/graywindow.h"
#include "store/deskobserver.h"
#include "store/letterfile.h"
#include "store/letterlistview.h"

class QListWidget;

namespace tarnel {

class TBigEdit;
class TFerrow;
class TLetter;
class TDesk;

class TLetterBox : public TGrayWindow, public ILetterListView, public IDeskObserver {
    Q_OBJECT
  public:
    struct Layout {
        bool preview = true;
        bool selectNew = false;
        int captionIds[3] = {-1, -1, -1};
        int initialHeight = 0;  // 0: the default
        const char* icon = "";
    };

    TLetterBox(const Layout& layout, std::string title, std::string fileName);
    ~TLetterBox() override;

    void SetupWindow() override;
    bool HandleCommand(int command) override;
    TCommandList CommandList() const override;

    TLetterFile* File() const { return file_; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);
    QListWidget* List() const;
    TBigEdit* Preview() const { return preview_; }
    int Selection() const;
    void Select(int index);

    // Adds the letter (consumed on success) through the desk, which lists it; -1 when it could
    // not be stored (the letter stays with the caller).
    virtual int AddLetter(std::unique_ptr<TLetter>& letter);
    // Deletes the letter at `index` through the desk.
    virtual bool RemoveAt(int index);
    // Moves the letter at `index` into `target` through the desk.
    bool MoveTo(int index, TLetterBox& target);
    virtual void UpdateCaption();
    void RefreshPreview();

    // ILetterListView
    void InsertLine(size_t index, std::string line) override;
    void DeleteLine(size_t index) override;
    void ReplaceLine(size_t index, std::string line) override;
    void ClearLines() override;

    // IDeskObserver: changes to this window's file.
    void LetterAdded(TLetterFile& box, size_t index) override;
    void LetterRemoved(TLetterFile& box, size_t index) override;
    void BoxRenamed(TLetterFile& box) override;
    void FolderDeleted(int slot, TLetterFile& box) override;

    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  protected:
    // The file the window shows, made when the window is set up: by default its own file, named by
    // the stored file name inside the data directory, read whole (ReadAll). Null: no file.
    virtual TLetterFile* OpenFile(const TFrameServices& services);
    // The pump for long file scans: one pass of the event loop at most every few milliseconds, so
    // that windows stay painted without a pass per letter.
    static std::function<void()> ScanPump();
    // Lists the letters `file` already holds (a file read before the window showed it) and makes
    // the window its view.
    void ListExisting(TLetterFile& file);
    const std::string& FileName() const { return fileName_; }
    // Lets go of the file (no longer its view) and empties the list.
    void ForgetFile();
    // The desk of the frame's services (null without one).
    TDesk* Desk() const { return desk_; }
    // To Desktop; `doubleClick` when it came from the list.
    virtual void ToDesktop(bool doubleClick);
    void DeleteSelected();
    // Reply, Forward, Grab Address and Edit CC on the selected letter.
    void SelectedLetterCommand(int command);
    void Activated(bool active) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Runs after the number of letters changed.
    virtual void CountChanged() {}

  private:
    void Build();
    // Before the letter at `index` goes: when it is the selected one, the selection and the
    // preview are cleared first.
    void LetGoOfSelection(int index);
    void LayoutPanes();
    int WholeLines(int height) const;
    void Dropped(QPoint listPoint);

    Layout layout_;
    std::string title_;
    std::string fileName_;
    TLetterFile* file_ = nullptr;
    // Only without a desk (a window shown on its own, as in benchmarks): a file of its own.
    std::unique_ptr<TLetterFile> ownFile_;
    TDesk* desk_ = nullptr;
    QWidget* content_ = nullptr;
    std::unique_ptr<TFerrow> list_;
    TBigEdit* preview_ = nullptr;
    int listHeight_ = 80;
    int savedSelection_ = -1;
    bool batching_ = false;
    QStringList batch_;
    bool refreshQueued_ = false;
};

}  // namespace tarnel
