// The folders a restore puts letters into: the program's folder windows, or plain letter files
// in tests and tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarnel {

class TLetter;
class TLetterFile;
class TRecordPieces;

class IRestoreFolders {
  public:
    virtual ~IRestoreFolders() = default;
    // The letter file of the folder named exactly `name` (not necessarily read), or null.
    virtual TLetterFile* FindFolder(const std::string& name) = 0;
    // Creates a folder of that name in the first free slot and returns its (empty) letter file;
    // null when no slot is free.
    virtual TLetterFile* CreateFolder(const std::string& name) = 0;
    // Reads the folder's letters the full way (its file did not read whole on a walk).
    virtual void ListFolder(TLetterFile& folder);
    // A folder's restored letters: BeginLetters, AddLetter for each, EndLetters. AddLetter stores
    // the letter and returns its offset in the folder's file, or 0 (the letter stays with the
    // caller); EndLetters returns false when the letters could not all be stored for good (none
    // of them then counts as restored). Here: appended in a batch that makes no handles
    // (TLetterFile::BeginAppends).
    virtual bool BeginLetters(TLetterFile& folder);
    virtual uint32_t AddLetter(TLetterFile& folder, std::unique_ptr<TLetter>& letter);
    virtual bool EndLetters(TLetterFile& folder);
    // Between BeginLetters and EndLetters: whether a letter may be given as its record in folder
    // form (without the marker, in pieces: store/recordpieces.h) to AddRecord, which stores it as
    // AddLetter does. Here: while the batch lasts.
    virtual bool TakesRecords(TLetterFile& folder);
    virtual uint32_t AddRecord(TLetterFile& folder, const TRecordPieces& record);
};

}  // namespace tarnel
