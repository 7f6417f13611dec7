// The box window: a letter file shown as a list of one line per letter, with a read-only preview
// of the selected letter below it for the In Box, the Out Box and folders.
//
// The window owns its letter file (a bundle window shows its bundle's file instead, OpenFile) and
// is the file's list view: the file inserts, deletes and replaces lines as it adds and removes
// letters. While the file is read, lines are collected and
// handed to the list in one batch. The list is the drag list of libFerrow: a letter dragged out
// of it and dropped somewhere is offered to the frame (the window under the drop point, then a
// queued drop request); the frame moves it.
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
#include "store/letterfile.h"
#include "store/letterlistview.h"

class QListWidget;

namespace tarnel {

class TBigEdit;
class TFerrow;
class TLetter;

class TLetterBox : public TGrayWindow, public ILetterListView {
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

    // Adds the letter (consumed on success) and lists it; -1 when it could not be stored (the
    // letter stays with the caller).
    virtual int AddLetter(std::unique_ptr<TLetter>& letter);
    // Removes the letter at `index` from the list and the file. `loaded` receives the letter
    // when given.
    virtual bool RemoveAt(int index, std::unique_ptr<TLetter>* loaded = nullptr);
    // Moves the letter at `index` into `target`: stored there first, then removed here.
    bool MoveTo(int index, TLetterBox& target);
    virtual void UpdateCaption();
    void RefreshPreview();

    // ILetterListView
    void InsertLine(size_t index, std::string line) override;
    void DeleteLine(size_t index) override;
    void ReplaceLine(size_t index, std::string line) override;
    void ClearLines() override;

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
    void LayoutPanes();
    int WholeLines(int height) const;
    void Dropped(QPoint listPoint);

    Layout layout_;
    std::string title_;
    std::string fileName_;
    TLetterFile* file_ = nullptr;
    std::unique_ptr<TLetterFile> ownFile_;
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
