// The desktop letters as a letter's status change sees them: a letter whose editor is closed by
// the change leaves them, and the desktop letter file is saved.
#pragma once

namespace tarnel {

class TLetter;

class IDesktopLetters {
  public:
    virtual ~IDesktopLetters() = default;
    // Takes the letter out of the desktop letters (the caller keeps it alive).
    virtual void Remove(TLetter& letter) = 0;
    // Writes the desktop letter file.
    virtual void Save() = 0;
};

}  // namespace tarnel
