// What the frame and its children work with, handed in by the application: the message box, the
// settings, the data directory, the references of stored letters, the folder directory, the
// desktop letters and the help system. Every pointer must outlive the frame; any may be null in
// tests that do not need it.
#pragma once

#include <string>

namespace tarnel {

class IHelpSystem;
class IMessageBox;
class TDesktopLetterFile;
class TFolderDirectory;
class TMailRefs;
class TSettings;

struct TFrameServices {
    IMessageBox* box = nullptr;
    TSettings* settings = nullptr;
    std::string dataDirectory = ".";
    std::string desktopFile = "_mail.dsk";
    const TMailRefs* refs = nullptr;
    TFolderDirectory* folders = nullptr;
    TDesktopLetterFile* desktopLetters = nullptr;
    IHelpSystem* help = nullptr;
    // The initial width of box windows (the letter window width).
    int letterWindowWidth = 560;
};

}  // namespace tarnel
