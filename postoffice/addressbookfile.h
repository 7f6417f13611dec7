// The address book file "addrbook.dat" and the address-book operations on letters.
//
// The file is the format byte 0x10 and then the address book as one "TIdxCollTPerson" frame
// without a pointer tag (see TIdxColl and TPerson). Loading reads into the address book the
// program already has; entries name their service, which is looked up in the post office. A
// missing file gives an empty book without a message; a first byte with major version 0 is
// ignored; a damaged entry shows message 91 and ends the load, keeping the entries before it.
// Saving writes the whole file atomically.
//
// Grab address (make an entry from a received letter's sender) is split so that no window is
// needed here: CheckGrabAddress says which message applies, if any, and builds the entry.
#pragma once

#include <memory>
#include <string>

namespace tarnel {

class IMessageBox;
class TIdxCollTInfoServ;
class TIdxCollTPerson;
class TLetter;
class TPerson;
class TPStreamIn;

inline constexpr const char* kAddressBookFile = "addrbook.dat";

// Loads `path` into `book` (emptied first). Returns false when the file was damaged.
bool LoadAddressBook(TIdxCollTPerson& book, const std::string& path,
                     const TIdxCollTInfoServ* postOffice, IMessageBox* box);
// The same for a stream already open (any context on it is replaced).
bool ReadAddressBook(TIdxCollTPerson& book, TPStreamIn& is, const TIdxCollTInfoServ* postOffice);
// Returns 0, or the errno of the failure (the file is then unchanged; the box, when given, has
// shown the file error).
int SaveAddressBook(const TIdxCollTPerson& book, const std::string& path, IMessageBox* box);

enum class GrabCheck {
    Ok,             // `person` holds the new entry, to be edited and added
    NotReceived,    // string 127, caption 49
    AlreadyExists,  // string 126, caption 49
};
struct GrabResult {
    GrabCheck check = GrabCheck::Ok;
    std::unique_ptr<TPerson> person;
};

// Builds the entry for the letter's sender: its name (the address when the sender has no name),
// its address and the letter's service. Refused for a letter that is not Received, and when an
// entry of that name exists.
GrabResult CheckGrabAddress(const TLetter& letter, const TIdxCollTPerson& book);
// Shows the message of a refused grab (nothing for Ok).
void ShowGrabMessage(IMessageBox& box, GrabCheck check);

}  // namespace tarnel
