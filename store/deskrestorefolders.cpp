/*
 * Passes a restore's folder lookups and creation to the desk, and fills folders in one of two
 * modes that BeginLetters picks. In a batch the inherited code appends; otherwise each letter goes
 * through the desk with syncing deferred. Later calls tell the modes apart by the folder's
 * InAppends().
 */
#include "store/deskrestorefolders.h"

#include "store/desk.h"

namespace tarnel {

TLetterFile* TDeskRestoreFolders::FindFolder(const std::string& name) {
    return desk_.FolderNamed(name);
}

TLetterFile* TDeskRestoreFolders::CreateFolder(const std::string& name) {
    int slot = desk_.CreateFolder(name);
    return slot < 0 ? nullptr : desk_.Folder(slot);
}

void TDeskRestoreFolders::ListFolder(TLetterFile& folder) {
    desk_.List(folder);
}

bool TDeskRestoreFolders::BeginLetters(TLetterFile& folder) {
    if (!desk_.IsOpen()) return false;
    // A listed folder still in use makes Unlist return false and falls through to the deferred
    // mode.
    if (!desk_.Listed(folder) || desk_.Unlist(folder)) return IRestoreFolders::BeginLetters(folder);
    if (!folder.Open()) return false;
    opened_.insert(&folder);
    folder.BeginDeferredSync();
    return true;
}

uint32_t TDeskRestoreFolders::AddLetter(TLetterFile& folder, std::unique_ptr<TLetter>& letter) {
    if (!desk_.IsOpen()) return 0;
    if (folder.InAppends()) return IRestoreFolders::AddLetter(folder, letter);
    int index = desk_.AddLetter(folder, letter);
    // The desk's -1 becomes 0 here, before the cast could turn it into a huge index.
    return index < 0 ? 0 : folder.HandleAt(static_cast<size_t>(index)).Offset();
}

bool TDeskRestoreFolders::TakesRecords(TLetterFile& folder) {
    return desk_.IsOpen() && IRestoreFolders::TakesRecords(folder);
}

uint32_t TDeskRestoreFolders::AddRecord(TLetterFile& folder, const TRecordPieces& record) {
    return desk_.IsOpen() ? IRestoreFolders::AddRecord(folder, record) : 0;
}

bool TDeskRestoreFolders::EndLetters(TLetterFile& folder) {
    if (folder.InAppends()) return IRestoreFolders::EndLetters(folder);
    bool ok = folder.EndDeferredSync();
    // The deferred sync ends before the close, and erase yields 1 only for a folder BeginLetters
    // recorded.
    if (opened_.erase(&folder)) folder.Close();
    return ok;
}

}  // namespace tarnel
