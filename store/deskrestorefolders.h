// The folders of a mail desk as the place a restore puts letters: folders are found by exact
// name and listed before use, made in the desk's first free slot, and every letter is added
// through the desk, so that open views hear of it.
#pragma once

#include "store/restorefolders.h"

namespace tarnel {

class TDesk;

class TDeskRestoreFolders final : public IRestoreFolders {
  public:
    explicit TDeskRestoreFolders(TDesk& desk) : desk_(desk) {}
    TLetterFile* FindFolder(const std::string& name) override;
    TLetterFile* CreateFolder(const std::string& name) override;
    int AddLetter(TLetterFile& folder, std::unique_ptr<TLetter>& letter) override;

  private:
    TDesk& desk_;
};

}  // namespace tarnel
