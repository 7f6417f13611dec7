// The folders of a mail desk as the place a restore puts letters: folders are found by exact
// name, made in the desk's first free slot, and filled only while the desk holds the data
// directory's lock. A folder that something shows or holds (a window, a loaded letter) takes each
// letter through the desk, so that its views hear of it, and its file is flushed to disk once at
// the end; any other folder is not read (a listed one is forgotten, to be read again when next
// listed), and its letters are appended in one batch without handles.
#pragma once

#include <set>

#include "store/restorefolders.h"

namespace tarnel {

class TDesk;

class TDeskRestoreFolders final : public IRestoreFolders {
  public:
    explicit TDeskRestoreFolders(TDesk& desk) : desk_(desk) {}
    TLetterFile* FindFolder(const std::string& name) override;
    TLetterFile* CreateFolder(const std::string& name) override;
    void ListFolder(TLetterFile& folder) override;
    bool BeginLetters(TLetterFile& folder) override;
    uint32_t AddLetter(TLetterFile& folder, std::unique_ptr<TLetter>& letter) override;
    bool EndLetters(TLetterFile& folder) override;
    bool TakesRecords(TLetterFile& folder) override;
    uint32_t AddRecord(TLetterFile& folder, const TRecordPieces& record) override;

  private:
    TDesk& desk_;
    std::set<const TLetterFile*> opened_;  // listed folders opened by BeginLetters
};

}  // namespace tarnel
