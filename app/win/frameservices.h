// What the frame and its children work with, handed in by the application: the message box, the
// settings, the data directory, the references of stored letters, the post office and the address
// book with their files, the folder directory, the desktop letters, the help system and the clock.
// Every pointer must outlive the frame; any may be null in tests that do not need it.
#pragma once

#include <string>

namespace tarnel {

class IClock;
class IHelpSystem;
class IMessageBox;
class TDesktopLetterFile;
class TFolderDirectory;
class TIdxCollTInfoServ;
class TIdxCollTPerson;
class TDesk;
class TMailRefs;
class TPasswordVault;
class TSettings;

struct TFrameServices {
    IMessageBox* box = nullptr;
    TSettings* settings = nullptr;
    std::string dataDirectory = ".";
    std::string desktopFile = "_mail.dsk";
    const TMailRefs* refs = nullptr;
    TIdxCollTInfoServ* postOffice = nullptr;
    TIdxCollTPerson* addressBook = nullptr;
    TPasswordVault* vault = nullptr;
    std::string postOfficeFile = "postoffc.dat";
    std::string addressBookFile = "addrbook.dat";
    // The system clock when null.
    IClock* clock = nullptr;
    // The data directory's boxes and letters: every change to them goes through the desk. The
    // folder directory and the desktop letters are the desk's.
    TDesk* desk = nullptr;
    TFolderDirectory* folders = nullptr;
    TDesktopLetterFile* desktopLetters = nullptr;
    IHelpSystem* help = nullptr;
    // The initial width of box windows (the letter window width).
    int letterWindowWidth = 560;
};

}  // namespace tarnel
