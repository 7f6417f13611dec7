// The frame's import, export, backup and restore commands (File menu 102, 105 to 109, and
// FRM_EXPORTLETTER from the letter and box windows).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "app/win/errorlogdialog.h"
#include "app/win/filedialog.h"
#include "app/win/mainframe.h"
#include "app/win/progresswindow.h"
#include "platform/atomicfile.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "platform/strings.h"
#include "postoffice/addressbooktext.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/person.h"
#include "postoffice/win/addresswin.h"
#include "store/backuprestore.h"
#include "store/backuptransfer.h"
#include "store/backupwriter.h"
#include "store/desk.h"
#include "store/deskrestorefolders.h"
#include "store/folderdirectory.h"
#include "store/letter.h"
#include "store/lettertextfile.h"
#include "store/win/backupdialog.h"
#include "store/win/folderbox.h"
#include "store/win/restoredialog.h"

namespace tarnel {
namespace {

// Fills what the four file commands have in common. confirmOverwrite and appendBox keep their
// default of false, so an export that needs either one sets it on the returned value.
TFileChoice TextFileChoice(const char* initial, int filterId, int titleId, bool mustExist) {
    TFileChoice c;
    c.initial = initial;
    c.filter = LoadString(filterId);
    c.title = LoadString(titleId);
    c.suffix = "txt";
    c.mustExist = mustExist;
    return c;
}

// The errno of opening `path` for reading (0 when it opens).
int OpenError(const std::string& path) {
    // Opens the file a second time just to learn the reason: the callers get here after a reader
    // failed that hands back no errno of its own. The descriptor is closed at once.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// The hourglass, the main window disabled and the progress window, for the life of a backup or a
// restore.
class TBusyFrame {
  public:
    // Qt disables a widget's children along with it, so the progress window is enabled by name,
    // and after the frame; in the other order it could end up disabled too.
    TBusyFrame(QWidget* frame, const QString& caption) : frame_(frame), progress_(frame, caption) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        frame_->setEnabled(false);
        progress_.setEnabled(true);
    }
    // Doing this in the destructor covers every way out of the enclosing block. Qt keeps override
    // cursors on a stack, so the one pushed by the constructor needs exactly one restore. The body
    // runs before progress_ is destroyed, so the frame already takes input when the progress
    // window goes.
    ~TBusyFrame() {
        frame_->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    TProgressWindow& Progress() { return progress_; }

  private:
    QWidget* frame_;
    TProgressWindow progress_;
};

// The restore's folders: those of the desk, and a missing one made as New Folder makes it, with
// its window.
class TFrameRestoreFolders final : public IRestoreFolders {
  public:
    // Lookups, listing and adding go straight to of_; creating a folder is the one step that goes
    // through the frame.
    TFrameRestoreFolders(TMailMDIFrame& frame, TDesk& desk) : frame_(frame), of_(desk) {}
    TLetterFile* FindFolder(const std::string& name) override { return of_.FindFolder(name); }
    TLetterFile* CreateFolder(const std::string& name) override {
        // The frame's answer tells just whether the folder was made, so the folder itself is
        // looked up again by name. Null tells the restore that there is no such folder to fill.
        if (!frame_.CreateFolder(name)) return nullptr;
        return of_.FindFolder(name);
    }
    void ListFolder(TLetterFile& folder) override { of_.ListFolder(folder); }
    bool BeginLetters(TLetterFile& folder) override { return of_.BeginLetters(folder); }
    uint32_t AddLetter(TLetterFile& folder, std::unique_ptr<TLetter>& letter) override {
        return of_.AddLetter(folder, letter);
    }
    bool EndLetters(TLetterFile& folder) override { return of_.EndLetters(folder); }
    bool TakesRecords(TLetterFile& folder) override { return of_.TakesRecords(folder); }
    uint32_t AddRecord(TLetterFile& folder, const TRecordPieces& record) override {
        return of_.AddRecord(folder, record);
    }

  private:
    TMailMDIFrame& frame_;
    TDeskRestoreFolders of_;
};

}  // namespace

void TMailMDIFrame::ImportLetter() {
    if (!services_.desk || !services_.box) return;
    auto path = ChooseFile(
        this, TextFileChoice("letter.txt", StringId::TextFilter, StringId::ImportLetterTitle, true),
        runDialog);
    if (!path) return;
    auto letter = std::make_unique<TLetter>();
    switch (ImportLetterText(*letter, *path)) {
        case ImportedText::Whole:
            break;
        // The shortened letter is still good: after the message it goes on to the desktop like a
        // whole one. Unreadable is the one result that drops the letter.
        case ImportedText::Cut:
            ShowResourceMessage(*services_.box, StringId::ImportTooLong, StringId::WarningCaption,
                                MB::IconInformation);
            break;
        case ImportedText::Unreadable:
            ShowFileError(*services_.box, FileErrorFromErrno(OpenError(*path)), *path);
            return;
    }
    // The desk answers with the stored letter, or null when it took none, and then no window
    // opens.
    if (TLetter* added = services_.desk->AddToDesktopLetters(letter)) OpenLetter(*added, false);
}

void TMailMDIFrame::ExportLetter(const TLetter& letter) {
    if (!services_.box) return;
    TFileChoice choice =
        TextFileChoice("letter.txt", StringId::TextFilter, StringId::ExportLetterTitle, false);
    // confirmOverwrite stays false here, because the question depends on the Append box: it is
    // asked below, once the dialog has closed and both the path and the box are known.
    choice.appendBox = true;
    bool append = false;
    auto path = ChooseFile(this, choice, runDialog, &append);
    if (!path) return;
    struct stat st {};
    bool exists = ::stat(path->c_str(), &st) == 0;
    // A new file needs no question, nor does an existing one with Append ticked. For an existing
    // file without Append, any answer but Yes, closing the box included, leaves it untouched.
    if (exists && !append &&
        ShowResourceMessage(*services_.box, StringId::FileExistsOverwrite, StringId::WarningCaption,
                            MB::YesNo | MB::IconExclamation) != MsgResult::Yes)
        return;
    // Append counts only for a file that is there: ticked for a new name, exists is false and the
    // letter is written as a fresh file.
    if (ExportLetterText(LetterExportText({&letter}), *path, exists && append) != 0)
        ShowResourceMessage(*services_.box, StringId::ExportFailed, StringId::ErrorCaption,
                            MB::IconExclamation);
}

void TMailMDIFrame::ExportAddressBook() {
    if (!services_.addressBook || !services_.box) return;
    TFileChoice choice =
        TextFileChoice("addrbook.txt", StringId::BookFilterOut, StringId::ExportBookTitle, false);
    // There is no Append choice for the address book, so the dialog itself can ask before
    // overwriting.
    choice.confirmOverwrite = true;
    auto path = ChooseFile(this, choice, runDialog);
    if (!path) return;
    // The whole book is put together in memory first, so the file is written in one call and a
    // single errno, 0 for success, tells how it went.
    std::ostringstream text;
    WriteAddressBookText(*services_.addressBook, text);
    const std::string bytes = std::move(text).str();
    if (int err = WriteFileAtomically(*path, bytes.data(), bytes.size()))
        ShowFileError(*services_.box, FileErrorFromErrno(err), *path);
}

void TMailMDIFrame::ImportAddressBook() {
    // The import needs the window as well as the book, since each new person is added through it.
    TAddressWin* book = AddressWindow();
    if (!services_.addressBook || !services_.postOffice || !services_.box || !book) return;
    auto path = ChooseFile(
        this,
        TextFileChoice("addrbook.txt", StringId::BookFilterIn, StringId::ImportBookTitle, true),
        runDialog);
    if (!path) return;
    std::ifstream in(*path, std::ios::binary);
    // A stream does not report why it failed to open, hence the detour through OpenError.
    if (!in) {
        ShowFileError(*services_.box, FileErrorFromErrno(OpenError(*path)), *path);
        return;
    }
    // Ownership of each person passes to the address window. The log collects what went wrong on
    // the way, and showing it afterwards undoes nothing that was added.
    TAddressImport result = ImportAddressBookText(
        in, *services_.postOffice, *services_.addressBook,
        [&](std::unique_ptr<TPerson> person) { return book->AddPerson(std::move(person)); });
    if (result.log.empty()) return;
    TErrorLogDialog log(this, result.log, StringId::BookImportErrorsCaption);
    RunDialog(log, runDialog);
}

void TMailMDIFrame::Backup() {
    if (!services_.desk || !services_.box || !services_.refs) return;
    std::vector<std::string> names = services_.desk->Folders().Names();
    if (names.empty()) {
        ShowResourceMessage(*services_.box, StringId::EmptyDesktop, StringId::ErrorCaptionPlain,
                            MB::IconExclamation);
        return;
    }
    // Starts with every folder name; the dialog works on this same object, and the names, file and
    // range are read back from it after OK.
    TBackupTransfer transfer = TBackupTransfer::Initial(
        std::move(names), services_.clock ? *services_.clock : SystemClock());
    {
        TBackupDialog dialog(this, transfer, *services_.box, services_.help, runDialog);
        if (RunDialog(dialog, runDialog) != QDialog::Accepted) return;
    }
    TDesk& desk = *services_.desk;
    std::vector<TBackupFolder> folders;
    for (const std::string& name : transfer.names) {
        TLetterFile* box = desk.FolderNamed(name);
        // A name without a folder on the desk is left out, and the backup goes on with the others.
        if (!box) continue;
        folders.push_back({name, box});
    }
    // Declared before the writer because the pump below refers to it: locals are destroyed in
    // reverse order, so the progress window outlives the writer.
    TBusyFrame busy(this, tr("Backup"));
    TBackupWriter writer(*services_.refs, services_.box);
    writer.SetLister([&](TLetterFile& box) { desk.List(box); });
    // The letters are counted while they are written (first, when a folder must be listed): until
    // the count is known the progress has no end.
    writer.SetPump([&] {
        // Three stages, by the two counters. With 0 written and 12 found it shows "12 letters
        // found". With 8 written but 5 counted, the count is still behind, so no total is given.
        // With 3 written of 12 the step is 3 out of 12.
        if (writer.Written() == 0)
            busy.Progress().Step(tr("%1 letters found").arg(writer.Letters()), 0, 0);
        else if (writer.Letters() < writer.Written())
            busy.Progress().Step(tr("Writing letter %1").arg(writer.Written()), 0, 0);
        else
            busy.Progress().Step(
                tr("Writing letter %1 of %2").arg(writer.Written()).arg(writer.Letters()),
                int(writer.Written()), int(writer.Letters()));
    });
    writer.Write(transfer.file, folders, transfer.Range());
}

void TMailMDIFrame::Restore() {
    if (!services_.desk || !services_.box || !services_.refs) return;
    TBackupTransfer transfer =
        TBackupTransfer::Initial({}, services_.clock ? *services_.clock : SystemClock());
    {
        TRestoreDialog dialog(this, transfer, *services_.box, services_.help, runDialog);
        // Start comes first: when it answers false the dialog is not run at all and nothing is
        // restored.
        if (!dialog.Start() || RunDialog(dialog, runDialog) != QDialog::Accepted) return;
    }
    {
        TBusyFrame busy(this, tr("Restore"));
        TFrameRestoreFolders folders(*this, *services_.desk);
        TBackupRestore restore(*services_.refs, services_.box);
        size_t done = 0;
        // The count is the number of pump calls so far. No total is known while reading, so the
        // progress has no end.
        restore.SetPump([&] {
            ++done;
            busy.Progress().Step(tr("%1 letters read").arg(done), 0, 0);
        });
        restore.Run(transfer.file, transfer.names, transfer.Range(), folders);
    }
    // Runs after the block has closed, with the frame enabled and the progress window gone. The
    // restore may have made folders with windows of their own, which the saved desktop should
    // include.
    SaveDesktop();
}

}  // namespace tarnel
