// The post office file "postoffc.dat": the format byte 0x10, then the post office as one
// "TIdxCollTInfoServ" frame without a pointer tag (see TIdxColl and TInfoServ for the layouts).
//
// Loading reads into the post office the program already has. A missing file leaves it empty
// without a message; a file whose first byte has major version 0 is ignored silently. A damaged
// service record shows message 90 and ends the load: the services read before it stay. When sealed
// passwords did not open under this user's key, one message says so (string 4300), whatever the
// number of such services.
//
// Saving writes the whole file atomically (temporary file, flush, rename). Passwords are sealed
// with the vault; when no key can be had the file is left as it was and the failure is shown.
#pragma once

#include <string>

namespace tarnel {

class IMessageBox;
class TIdxCollTInfoServ;
class TPasswordVault;
class TPStreamIn;

inline constexpr const char* kPostOfficeFile = "postoffc.dat";

// Loads `path` into `postOffice` (emptied first). Returns false when the file was damaged.
bool LoadPostOffice(TIdxCollTInfoServ& postOffice, const std::string& path, TPasswordVault* vault,
                    IMessageBox* box);

// The same for a stream already open (any context on it is replaced).
bool ReadPostOffice(TIdxCollTInfoServ& postOffice, TPStreamIn& is, TPasswordVault* vault);

// Returns 0, or the errno of the failure (the file is then unchanged; the box, when given, has
// shown why).
int SavePostOffice(const TIdxCollTInfoServ& postOffice, const std::string& path,
                   TPasswordVault& vault, IMessageBox* box);

}  // namespace tarnel
