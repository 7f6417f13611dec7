#include "store/deskrestorefolders.h"

#include "store/desk.h"

namespace tarnel {

TLetterFile* TDeskRestoreFolders::FindFolder(const std::string& name) {
    TLetterFile* box = desk_.FolderNamed(name);
    if (box) desk_.List(*box);
    return box;
}

TLetterFile* TDeskRestoreFolders::CreateFolder(const std::string& name) {
    int slot = desk_.CreateFolder(name);
    if (slot < 0) return nullptr;
    TLetterFile* box = desk_.Folder(slot);
    if (box) desk_.List(*box);
    return box;
}

int TDeskRestoreFolders::AddLetter(TLetterFile& folder, std::unique_ptr<TLetter>& letter) {
    return desk_.AddLetter(folder, letter);
}

}  // namespace tarnel
