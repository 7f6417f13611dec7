// What a mail desk tells the views of its boxes and letters (the box, letter and bundle windows):
// each call comes after the change is on disk. A box's own list lines follow its letter file
// (store/letterlistview.h); these calls are for what a window does beyond its lines (captions,
// selection, letter windows, the saved window layout). Every call has an empty default.
#pragma once

#include <cstddef>

namespace tarnel {

class TLetter;
class TLetterFile;
class TMailBundle;

class IDeskObserver {
  public:
    virtual ~IDeskObserver() = default;
    // A letter now is at `index` of `box` / is no longer at `index` of `box`.
    virtual void LetterAdded(TLetterFile& box, size_t index) {}
    virtual void LetterRemoved(TLetterFile& box, size_t index) {}
    // A letter went from one box to another (after LetterAdded and LetterRemoved of its two ends).
    virtual void LetterMoved(TLetterFile& from, TLetterFile& to, size_t toIndex) {}
    // A box has a new name (a renamed folder).
    virtual void BoxRenamed(TLetterFile& box) {}
    // A folder was created in `slot` / is deleted (its box goes once the call returns).
    virtual void FolderCreated(int slot, TLetterFile& box) {}
    virtual void FolderDeleted(int slot, TLetterFile& box) {}
    // A letter joined the desktop letters (their file saved) / is leaving them (its window must
    // let go of it now; the letter object goes after the call).
    virtual void DesktopLetterAdded(TLetter& letter) {}
    virtual void DesktopLetterRemoved(const TLetter& letter) {}
    // A bundle's letters or their number changed / its last letter left it.
    virtual void BundleChanged(TMailBundle& bundle) {}
    virtual void BundleEmptied(TMailBundle& bundle) {}
};

}  // namespace tarnel
