/*
 * Keeps a list, a preview pane and a caption in step with one letter file. Commands ask the desk
 * to change the file; the file answers through the line methods and the desk through the observer
 * methods. Lines that arrive during a read collect in batch_, and UpdateCaption moves them into
 * the list, so it has to run after a read. List rows and letter indexes must stay equal, because a
 * row number is handed to the desk as the letter's index.
 */
#include "store/win/letterbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QListWidget>
#include <QMdiArea>
#include <QStyle>
#include <QTimer>

#include "app/win/bigedit.h"
#include "app/win/ferrow.h"
#include "app/win/framemessages.h"
#include "app/win/guiresources.h"
#include "draglist/ferrow.h"
#include "platform/messagebox.h"
#include "platform/settings.h"
#include "platform/stringids.h"
#include "platform/strings.h"
#include "postoffice/mailrefs.h"
#include "store/desk.h"
#include "store/letter.h"
#include "store/letterform.h"
#include "store/win/ccviewer.h"

namespace tarnel {
namespace {

constexpr int kListId = 101;
constexpr int kPreviewId = 102;
constexpr size_t kCaptionMax = 79;
constexpr int kDefaultListHeight = 80;
constexpr int kDefaultHeight = 300;
// Least time between two passes of the event loop while a file is scanned.
constexpr qint64 kPumpIntervalMs = 20;
constexpr int kCascadeSteps = 8;

}  // namespace

TLetterBox::TLetterBox(const Layout& layout, std::string title, std::string fileName)
    : layout_(layout), title_(std::move(title)), fileName_(std::move(fileName)) {
    Build();
}

TLetterBox::~TLetterBox() {
    // With a desk the file outlives this window and may have another view by now, so the view is
    // cleared only while it is still this one.
    if (file_ && file_->View() == this) file_->SetView(nullptr);
    if (desk_) desk_->RemoveObserver(this);
}

void TLetterBox::Build() {
    EnsureGuiResources();
    content_ = new QWidget(this);
    // Through this filter the resizes of the content widget and the notify events of the drag list
    // reach eventFilter.
    content_->installEventFilter(this);
    setWidget(content_);
    list_ = std::make_unique<TFerrow>(content_, kListId);
    QListWidget* list = list_->List();
    if (list) {
        list->setUniformItemSizes(true);
        list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        connect(list, &QListWidget::itemSelectionChanged, this, [this] {
            UpdateMenus();
            // Several selection changes before the event loop runs again share one queued refresh,
            // so only the letter finally selected is loaded.
            if (preview_ && !refreshQueued_) {
                refreshQueued_ = true;
                QTimer::singleShot(0, this, [this] {
                    refreshQueued_ = false;
                    RefreshPreview();
                });
            }
        });
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { ToDesktop(true); });
    }
    if (layout_.preview) {
        preview_ = new TBigEdit(content_, kPreviewId);
        preview_->setReadOnly(true);
        preview_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    setWindowIcon(QIcon(QStringLiteral(":/images/%1.png").arg(QString::fromLatin1(layout_.icon))));
    setWindowTitle(TextFromBytes(title_));
}

QListWidget* TLetterBox::List() const {
    return list_ ? list_->List() : nullptr;
}

void TLetterBox::SetTitle(const std::string& title) {
    title_ = title;
    if (file_) file_->SetName(title);
    UpdateCaption();
}

int TLetterBox::WholeLines(int height) const {
    // The list shows whole lines: the height is cut down to the last line that fits.
    QListWidget* list = List();
    if (!list) return height;
    int frame = 2 * list->frameWidth();
    int row = list->fontMetrics().height();
    if (list->count() > 0) row = std::max(row, list->sizeHintForRow(0));
    // A height with no room for more than one row is returned as it is; the test also keeps a zero
    // row height out of the division.
    if (row <= 0 || height <= frame + row) return height;
    // With a frame of 2 in all, rows of 15 and a height of 80, (80 - 2) / 15 gives 5 rows and the
    // result is 2 + 75 = 77.
    return frame + (height - frame) / row * row;
}

// The order of the steps matters: the file is opened before the caption is updated, and the saved
// selection is applied after that, because the list has no rows until UpdateCaption has handed
// over the batch.
void TLetterBox::SetupWindow() {
    bool restored = Restored();
    TGrayWindow::SetupWindow();
    IFrameMessages* frame = Frame();
    if (!restored) {
        int height = layout_.initialHeight ? layout_.initialHeight : kDefaultHeight;
        int width = frame ? frame->Services().letterWindowWidth : 560;
        // New boxes step down and right from one another, so that they do not open on top of
        // one another when they are restored from their icons.
        if (QMdiArea* area = mdiArea()) {
            // This window is already in the area's list, hence the -1. With a step of 30 the
            // fourth box (n = 3) goes to 90, 90, and the ninth (n = 8) starts again at 0, 0.
            int n = int(area->subWindowList().size()) - 1;
            int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 4;
            move((n % kCascadeSteps) * step, (n % kCascadeSteps) * step);
        }
        resize(width, height);
        listHeight_ = layout_.preview ? kDefaultListHeight : height;
    }
    // Testing desk_ keeps a second set-up from registering the window as an observer twice.
    if (frame && !desk_ && frame->Services().desk) {
        desk_ = frame->Services().desk;
        desk_->AddObserver(this);
    }
    if (frame && !file_) file_ = OpenFile(frame->Services());
    if (!restored && layout_.preview) listHeight_ = WholeLines(kDefaultListHeight);
    LayoutPanes();
    UpdateCaption();
    if (savedSelection_ >= 0) Select(savedSelection_);
    RefreshPreview();
    UpdateMenus();
}

// With a desk the file belongs to the desk: one already listed is copied from memory, and any
// other gets this view and the pump first, so that its lines arrive here while the desk lists it.
// Without a desk the window owns the file and reads it itself. In all these cases file_ is still
// null, which makes InsertLine collect the lines.
TLetterFile* TLetterBox::OpenFile(const TFrameServices& s) {
    if (s.desk) {
        TLetterFile* file = s.desk->BoxByFileName(fileName_);
        if (!file) return nullptr;
        if (s.desk->Listed(*file)) {
            ListExisting(*file);
            return file;
        }
        file->SetView(this);
        file->SetPump(ScanPump());
        s.desk->List(*file);
        return file;
    }
    // Static, so that the fallback stays valid for as long as the file built on it.
    static const TMailRefs kNoRefs;
    ownFile_ = std::make_unique<TLetterFile>(
        title_, TLetterFile::PathIn(s.dataDirectory, fileName_), s.refs ? *s.refs : kNoRefs, s.box);
    ownFile_->SetView(this);
    ownFile_->SetPump(ScanPump());
    ownFile_->ReadAll();
    return ownFile_.get();
}

// The timer is shared, so copies of the returned function keep one common interval. Calls within
// 20 ms of the last pass return at once. A pass handles user input too, so other methods of the
// window can run in the middle of a read, when file_ is still null.
std::function<void()> TLetterBox::ScanPump() {
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    return [since] {
        if (since->elapsed() < kPumpIntervalMs) return;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        since->restart();
    };
}

void TLetterBox::ListExisting(TLetterFile& file) {
    ClearLines();
    file.ForEach([this](size_t index, TLetter& letter) {
        // A record that cannot be read keeps its place with an empty line.
        while (size_t(batch_.size()) < index)
            batch_.emplace_back();
        InsertLine(index, letter.ListLine());
        return true;
    });
    // Unreadable records at the end are filled up as well: of five records with 0, 1 and 3
    // readable, row 2 is filled in the loop above and row 4 here.
    while (size_t(batch_.size()) < file.Count())
        batch_.emplace_back();
    file.SetView(this);
}

// The window stays an observer of the desk. With file_ null, the observer methods ignore whatever
// box they are told about.
void TLetterBox::ForgetFile() {
    if (file_ && file_->View() == this) file_->SetView(nullptr);
    file_ = nullptr;
    batch_.clear();
    batching_ = false;
    if (QListWidget* list = List()) list->clear();
    if (preview_) preview_->clear();
}

void TLetterBox::InsertLine(size_t index, std::string line) {
    QString text = TextFromBytes(line);
    // A null file_ means OpenFile has not returned yet, so the first line of a read starts the
    // batch without a call to ClearLines.
    if (batching_ || !file_ || !List()) {
        // The file is being read: lines go to the list in one batch afterwards.
        batching_ = true;
        if (index >= size_t(batch_.size()))
            batch_.push_back(std::move(text));
        else
            batch_.insert(qsizetype(index), std::move(text));
        return;
    }
    List()->insertItem(int(index), text);
}

void TLetterBox::DeleteLine(size_t index) {
    if (batching_) {
        if (index < size_t(batch_.size())) batch_.removeAt(qsizetype(index));
        return;
    }
    // takeItem passes ownership to the caller, so the item is deleted here; for a row that does
    // not exist it returns null, which delete accepts.
    if (QListWidget* list = List()) delete list->takeItem(int(index));
}

void TLetterBox::ReplaceLine(size_t index, std::string line) {
    if (batching_) {
        if (index < size_t(batch_.size())) batch_[qsizetype(index)] = TextFromBytes(line);
        return;
    }
    if (QListWidget* list = List())
        if (QListWidgetItem* item = list->item(int(index))) item->setText(TextFromBytes(line));
}

// Batching stays on even when no line follows. Later lines reach the list only after the next
// UpdateCaption.
void TLetterBox::ClearLines() {
    batch_.clear();
    batching_ = true;
    if (QListWidget* list = List()) list->clear();
}

int TLetterBox::Selection() const {
    QListWidget* list = List();
    if (!list) return -1;
    int row = list->currentRow();
    // A list can have a current row that is not selected, for example after its selection was
    // cleared, so both are asked before a row counts.
    return row >= 0 && list->item(row) && list->item(row)->isSelected() ? row : -1;
}

void TLetterBox::Select(int index) {
    QListWidget* list = List();
    if (!list) return;
    // An index outside the list, -1 included, means no selection.
    if (index < 0 || index >= list->count()) {
        list->setCurrentRow(-1);
        list->clearSelection();
    } else {
        list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
}

void TLetterBox::UpdateCaption() {
    if (batching_) {
        // The read is over: hand the collected lines to the list at once.
        batching_ = false;
        if (QListWidget* list = List()) {
            // Painting is held back so that a long batch is drawn once.
            list->setUpdatesEnabled(false);
            list->addItems(batch_);
            list->setUpdatesEnabled(true);
        }
        batch_.clear();
    }
    size_t n = file_ ? file_->Count() : 0;
    // No letters take form 0, exactly one takes form 1, two or more take form 2. A layout that
    // leaves the ids at -1 shows the plain title instead.
    int id = layout_.captionIds[n == 0 ? 0 : n == 1 ? 1 : 2];
    if (id < 0) {
        setWindowTitle(TextFromBytes(title_));
        return;
    }
    std::string_view format = LoadString(id).substr(0, kCaptionMax);
    setWindowTitle(TextFromBytes(FormatString(format, long(n))));
}

void TLetterBox::RefreshPreview() {
    if (!preview_) return;
    int sel = Selection();
    if (sel < 0 || !file_ || size_t(sel) >= file_->Count()) {
        preview_->clear();
        return;
    }
    TLetterHandle& h = file_->HandleAt(size_t(sel));
    if (TLetter* letter = file_->Load(h)) {
        preview_->SetLetterText(letter->Text());
        // A Release follows each successful Load, and only after the text has been given to the
        // pane.
        file_->Release(h);
    } else {
        preview_->clear();
    }
}

TCommandList TLetterBox::CommandList() const {
    // One state serves all the commands: is a letter selected? Conditions that depend on the
    // letter itself are tested when the command runs, in SelectedLetterCommand.
    int16_t on = Selection() >= 0 ? 1 : 0;
    TCommandList list;
    for (int c : {Cmd::DeleteLetter, Cmd::ToDesktop, Cmd::Forward, Cmd::CreateReply, Cmd::ToFolder,
                  Cmd::ExportLetter, Cmd::Print, Cmd::GrabAddress, Cmd::EditCc})
        list.push_back({uint16_t(c), on});
    return list;
}

bool TLetterBox::HandleCommand(int command) {
    switch (command) {
        case Cmd::DeleteLetter:
            DeleteSelected();
            return true;
        case Cmd::ToDesktop:
            ToDesktop(false);
            return true;
        case Cmd::CreateReply:
        case Cmd::Forward:
        case Cmd::GrabAddress:
        case Cmd::EditCc:
        case Cmd::Print:
        case Cmd::ExportLetter:
            SelectedLetterCommand(command);
            return true;
        // False means the command was not handled here. ToFolder ends up here although CommandList
        // reports a state for it.
        default:
            return false;
    }
}

int TLetterBox::AddLetter(std::unique_ptr<TLetter>& letter) {
    if (!file_ || !desk_ || !letter) return -1;
    // The old selection goes first; LetterAdded then selects the new letter if the layout asks for
    // it.
    Select(-1);
    return desk_->AddLetter(*file_, letter);
}

void TLetterBox::LetterAdded(TLetterFile& box, size_t index) {
    // The desk reports on its other boxes too, so the box is compared by address.
    if (&box != file_) return;
    if (layout_.selectNew) {
        Select(int(index));
        RefreshPreview();
    }
    UpdateCaption();
    UpdateMenus();
    CountChanged();
}

void TLetterBox::LetterRemoved(TLetterFile& box, size_t) {
    if (&box != file_) return;
    UpdateCaption();
    UpdateMenus();
    CountChanged();
}

void TLetterBox::BoxRenamed(TLetterFile& box) {
    if (&box != file_) return;
    title_ = box.Name();
    UpdateCaption();
}

void TLetterBox::FolderDeleted(int, TLetterFile& box) {
    // ForgetFile still calls the file, so the desk has to send this notice while the box exists.
    if (&box == file_) ForgetFile();
}

void TLetterBox::LetGoOfSelection(int index) {
    if (index != Selection()) return;
    if (preview_) preview_->clear();
    Select(-1);
    UpdateMenus();
}

bool TLetterBox::RemoveAt(int index) {
    if (!file_ || !desk_ || index < 0 || size_t(index) >= file_->Count()) return false;
    // This comes before the signals are blocked, so that the cleared selection still reaches the
    // menus and the queued preview.
    LetGoOfSelection(index);
    // The list's current row moves with deletions; keep the selection off while the line goes.
    QSignalBlocker block(List());
    return desk_->DeleteLetter(*file_, size_t(index));
}

bool TLetterBox::MoveTo(int index, TLetterBox& target) {
    if (!file_ || !target.file_ || !desk_ || &target == this || index < 0 ||
        size_t(index) >= file_->Count())
        return false;
    LetGoOfSelection(index);
    // Only this list is silenced; the target's list reports its changes as usual.
    QSignalBlocker block(List());
    return desk_->MoveLetter(*file_, size_t(index), *target.file_);
}

void TLetterBox::ToDesktop(bool) {
    int sel = Selection();
    IFrameMessages* frame = Frame();
    if (sel < 0 || !file_ || !desk_ || !frame) return;
    LetGoOfSelection(sel);
    TLetter* moved;
    {
        // The block ends with this scope, so the list signals again before OpenLetter brings up
        // another window.
        QSignalBlocker block(List());
        moved = desk_->ToDesktop(*file_, size_t(sel));
    }
    if (moved) frame->OpenLetter(*moved, false);
    UpdateCaption();
}

void TLetterBox::SelectedLetterCommand(int command) {
    int sel = Selection();
    IFrameMessages* frame = Frame();
    if (sel < 0 || !file_ || !frame) return;
    const TFrameServices& s = frame->Services();
    TLetterHandle& h = file_->HandleAt(size_t(sel));
    TLetter* letter = file_->Load(h);
    if (!letter) return;
    std::unique_ptr<TLetter> made;
    // A reply to a letter that is not Received matches no branch, so made stays empty and nothing
    // opens.
    if (command == Cmd::CreateReply && letter->Status() == LetterStatus::Received)
        made = letter->MakeReply(s.addressBook);
    else if (command == Cmd::Forward)
        made = letter->MakeForward();
    else if (command == Cmd::GrabAddress)
        frame->GrabAddress(*letter);
    else if (command == Cmd::Print)
        frame->PrintLetter(*letter);
    else if (command == Cmd::ExportLetter)
        frame->ExportLetter(*letter);
    else if (command == Cmd::EditCc && letter->Addresses().Count() > 2) {
        // Two address entries do nothing; the viewer opens from the third entry on.
        TCCViewer viewer(this, *letter);
        viewer.exec();
    }
    // The handle may be gone by now (a grab can change the letters of the box).
    if (file_->IndexOf(&h) >= 0) file_->Release(h);
    // The new letter needs a desk to keep it; without one it is dropped when the function returns.
    if (!made || !desk_) return;
    if (TLetter* added = desk_->AddToDesktopLetters(made)) frame->OpenLetter(*added, false);
}

void TLetterBox::DeleteSelected() {
    int d = Selection();
    if (d < 0) return;
    IFrameMessages* frame = Frame();
    const TFrameServices* s = frame ? &frame->Services() : nullptr;
    // The question needs the settings and a message box; where either is absent, the letter is
    // deleted without asking.
    if (s && s->settings && s->box && s->settings->GetInt(Setting::ConfirmLetterDelete) != 0) {
        if (ShowResourceMessage(*s->box, StringId::ConfirmDeleteLetter, StringId::ConfirmCaption,
                                MB::IconQuestion | MB::YesNo) != MsgResult::Yes)
            return;
    }
    if (!RemoveAt(d)) return;
    int n = file_ ? int(file_->Count()) : 0;
    Select(d < n - 1 ? d : d - 1);
    RefreshPreview();
    UpdateCaption();
    UpdateMenus();
}

void TLetterBox::Activated(bool active) {
    if (active && List()) List()->setFocus();
}

void TLetterBox::closeEvent(QCloseEvent* e) {
    // Box windows cannot be closed by the user.
    e->ignore();
    showMinimized();
}

bool TLetterBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched == content_) {
        if (e->type() == ferrow::TListNotifyEvent::EventType()) {
            auto* n = static_cast<ferrow::TListNotifyEvent*>(e);
            // Every notify event of the list is consumed, but only a drop is acted on. A resize,
            // in contrast, is passed on after the panes are laid out.
            if (n->Message() == ferrow::kDropNotify) Dropped(n->Point());
            return true;
        }
        if (e->type() == QEvent::Resize) LayoutPanes();
    }
    return TGrayWindow::eventFilter(watched, e);
}

void TLetterBox::resizeEvent(QResizeEvent* e) {
    TGrayWindow::resizeEvent(e);
    LayoutPanes();
}

void TLetterBox::LayoutPanes() {
    // Resize events can arrive while Build is still making the panes.
    if (!content_ || !List()) return;
    int w = content_->width(), h = content_->height();
    if (!preview_) {
        List()->setGeometry(0, 0, w, h);
        return;
    }
    // At a height of 300 and a list height of 80 the preview starts at 82 and is 218 high. At a
    // height of 50 the list shrinks to 48 and the preview to 0. listHeight_ itself is not changed,
    // so the old split returns when the window grows.
    int listH = std::min(listHeight_, std::max(0, h - 2));
    List()->setGeometry(0, 0, w, listH);
    preview_->setGeometry(0, listH + 2, w, std::max(0, h - listH - 2));
}

void TLetterBox::Dropped(QPoint listPoint) {
    IFrameMessages* frame = Frame();
    QListWidget* list = List();
    if (!frame || !list) return;
    QWidget* target = frame->WindowFromPoint(list->viewport()->mapToGlobal(listPoint));
    // A drop on this same window, or on no window, is ignored.
    if (!target || target == this) return;
    frame->PostDrop(Kind(), {this, Selection(), target});
}

void TLetterBox::Write(TPStreamOut& os) const {
    TGrayWindow::Write(os);
    os.WriteFormatByte();
    // Going through int16_t stores -1 as 0xFFFF, which Read turns back into -1. The order of all
    // these writes must match Read.
    os.WriteWord(uint16_t(int16_t(List() ? Selection() : -1)));
    QRect lr = List() ? List()->geometry() : QRect();
    QRect pr = preview_ ? preview_->geometry() : QRect();
    for (const QRect& r : {lr, pr})
        for (int v : {r.left(), r.top(), r.width(), r.height()})
            os.WriteWord(uint16_t(int16_t(v)));
    os.WriteWord(preview_ ? 1 : 0);
    os.WritePointer(list_.get());
    if (preview_) os.WritePointer(preview_);
    os.WriteShortString(title_.substr(0, 255));
    os.WriteShortString(fileName_.substr(0, 255));
}

void TLetterBox::Read(TPStreamIn& is) {
    TGrayWindow::Read(is);
    // With a format that is not accepted, the title, file name and selection keep the values from
    // the constructor.
    if (!ReadFormat(is)) return;
    // The list is still empty here, so the row is only remembered; SetupWindow selects it.
    savedSelection_ = int16_t(is.ReadWord());
    int16_t geometry[8];
    for (int16_t& v : geometry)
        v = int16_t(is.ReadWord());
    // Entry 3 is the height of the list pane. The other seven are read to keep the stream in
    // position.
    listHeight_ = std::max<int>(0, geometry[3]);
    // The stored flag, not the layout, tells whether a preview record follows in the stream.
    bool preview = is.ReadWord() != 0;
    // The panes themselves are made by the window; their records are read and dropped.
    is.ReadOwned<TFerrow>();
    if (preview) is.ReadOwned<TBigEdit>();
    title_ = is.ReadShortString();
    // Only a name inside the data directory is taken from the file.
    fileName_ = is.ReadShortString();
    // For example, "old/data/inbox.dat" becomes "inbox.dat".
    if (size_t slash = fileName_.find_last_of('/'); slash != std::string::npos)
        fileName_ = fileName_.substr(slash + 1);
    setWindowTitle(TextFromBytes(title_));
}

}  // namespace tarnel
