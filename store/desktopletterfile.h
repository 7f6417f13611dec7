// The desktop letters: the letters that are in no box (being written, replies, forwards, letters
// taken out of a box to read, imports), and their file "letters.dat".
//
// The collection owns its letters; a new letter goes after the last one and a removal closes the
// gap, so positions run from 0 to count - 1 in the order the letters came. Letter windows refer to
// their letter by position. Removal is by identity (that very letter), never by equality.
//
// "letters.dat" is the format byte 0x10 and the collection as one "TCollTLetter" frame without a
// pointer tag (store/colltletter.h); an empty desktop still writes a frame with count 0. Saving
// is atomic (temporary file, flush, rename): a failed save leaves the previous file whole and is
// shown with the file-error box. Loading a missing file gives an empty desktop without a message;
// a damaged letter shows message 92 and ends the load, the letters before it kept.
#pragma once

#include <memory>
#include <string>

#include "store/colltletter.h"
#include "store/desktopletters.h"

namespace tarnel {

class IMessageBox;
class TMailRefs;

class TDesktopLetterFile final : public IDesktopLetters {
  public:
    // `refs` and `box` (may be null) must outlive the object.
    TDesktopLetterFile(std::string path, const TMailRefs& refs, IMessageBox* box);

    const std::string& Path() const { return path_; }
    size_t Count() const { return letters_.Count(); }
    const TCollTLetter& Letters() const { return letters_; }

    // Appends; the collection owns the letter. Returns its position.
    size_t Add(std::unique_ptr<TLetter> letter);
    // Puts the letter back at `position` (where Take found it), without writing the file.
    void Insert(size_t position, std::unique_ptr<TLetter> letter) {
        letters_.Insert(position, std::move(letter));
    }
    // Appends and writes the file at once. Returns the letter now held; when the file cannot be
    // written the letter goes back to `letter` and null is returned.
    TLetter* AddAndSave(std::unique_ptr<TLetter>& letter);
    // Takes that very letter out (the caller owns it); null when it is not a desktop letter.
    std::unique_ptr<TLetter> Take(const TLetter& letter);
    // Takes that very letter out and deletes it; false when it is not a desktop letter.
    bool RemoveAndDelete(const TLetter& letter);
    // The position of that very letter, or -1.
    int PositionOf(const TLetter* letter) const;
    // The letter at `position`, or null.
    TLetter* LetterAtPosition(size_t position) const;

    // Reads the file into the (emptied) collection. False when it was damaged.
    bool Load();
    // Writes the file: 0 or the errno of the failure (shown; the old file is unchanged).
    int SaveFile() const;

    // IDesktopLetters, for a status change that takes a letter out of its editor: Remove gives up
    // ownership of the letter without deleting it (whoever holds the letter owns it from then on).
    void Remove(TLetter& letter) override;
    void Save() override { SaveFile(); }

  private:
    std::string path_;
    const TMailRefs& refs_;
    IMessageBox* box_;
    TCollTLetter letters_;
};

}  // namespace tarnel
