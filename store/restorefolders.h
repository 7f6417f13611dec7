// The folders a restore puts letters into: the program's folder windows, or plain letter files
// in tests and tools.
#pragma once

#include <memory>
#include <string>

namespace tarnel {

class TLetter;
class TLetterFile;

class IRestoreFolders {
  public:
    virtual ~IRestoreFolders() = default;
    // The letter file of the folder named exactly `name` (read already), or null.
    virtual TLetterFile* FindFolder(const std::string& name) = 0;
    // Creates a folder of that name in the first free slot and returns its (empty, read) letter
    // file; null when no slot is free.
    virtual TLetterFile* CreateFolder(const std::string& name) = 0;
    // Stores a restored letter in `folder`; its index, or -1 (the letter stays with the caller).
    virtual int AddLetter(TLetterFile& folder, std::unique_ptr<TLetter>& letter);
};

}  // namespace tarnel
