/*
 * Keeps the desktop letters in one owning collection and writes that collection whole on each
 * save. Load and SaveFile mirror each other, a format byte and then the collection as one object,
 * with a copy of the refs as the stream's context. Removals go by the letter's address and,
 * AddAndSave apart, leave writing the file to the caller.
 */
#include "store/desktopletterfile.h"

#include "platform/messagebox.h"
#include "postoffice/mailrefs.h"

namespace tarnel {

TDesktopLetterFile::TDesktopLetterFile(std::string path, const TMailRefs& refs, IMessageBox* box)
    : path_(std::move(path)), refs_(refs), box_(box) {}

size_t TDesktopLetterFile::Add(std::unique_ptr<TLetter> letter) {
    letters_.Add(std::move(letter));
    return letters_.Count() - 1;
}

// The address is noted before the move, because `letter` is empty afterwards. When saving fails,
// Take finds the letter by that address and hands it back.
TLetter* TDesktopLetterFile::AddAndSave(std::unique_ptr<TLetter>& letter) {
    TLetter* held = letter.get();
    Add(std::move(letter));
    if (SaveFile() == 0) return held;
    letter = Take(*held);
    return nullptr;
}

std::unique_ptr<TLetter> TDesktopLetterFile::Take(const TLetter& letter) {
    return letters_.Remove(&letter);
}

bool TDesktopLetterFile::RemoveAndDelete(const TLetter& letter) {
    return letters_.Remove(&letter) != nullptr;
}

void TDesktopLetterFile::Remove(TLetter& letter) {
    // The caller keeps the letter alive (see IDesktopLetters).
    (void)letters_.Remove(&letter).release();
}

int TDesktopLetterFile::PositionOf(const TLetter* letter) const {
    for (size_t i = 0; i < letters_.Count(); ++i)
        if (&letters_.At(i) == letter) return static_cast<int>(i);
    return -1;
}

TLetter* TDesktopLetterFile::LetterAtPosition(size_t position) const {
    return position < letters_.Count() ? &letters_.At(position) : nullptr;
}

bool TDesktopLetterFile::Load() {
    letters_.Clear();
    TPStreamIn is(box_);
    if (!is.Open(path_)) return true;
    TMailRefs refs = refs_;
    is.SetContext(&refs);
    uint8_t version = is.ReadFormatByte();
    // A high nibble of zero is read as an empty desktop, not as damage: 0x10 gives 1 and goes on,
    // 0x0F gives 0 and stops.
    if (!is.Good() || is.AtEnd() || (version >> 4) == 0) return true;
    is.ReadObject(letters_);
    return is.Good();
}

int TDesktopLetterFile::SaveFile() const {
    TPStreamOut os(box_);
    TMailRefs refs = refs_;
    os.SetContext(&refs);
    os.WriteFormatByte();
    os.WriteObject(letters_);
    int err = os.SaveAtomically(path_);
    if (err && box_) ShowFileError(*box_, FileErrorFromErrno(err), path_);
    return err;
}

}  // namespace tarnel
