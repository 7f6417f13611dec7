// Where a delivery bundle hands its letters, and whom it tells that it changed.
//
// The program implements this over its In Box, Out Box and desktop letters (and the bundle's
// window); the call manager without a display and the tests implement it over letter files. Each
// Add stores the letter for good (its file written) before it returns true, and then owns it; on
// false the letter stays with the bundle, which keeps its record. That order is what keeps a
// letter from being lost between the Out Box, a bundle and the In Box.
#pragma once

#include <memory>

namespace tarnel {

class TLetter;
class TMailBundle;

class IBundleOwner {
  public:
    virtual ~IBundleOwner() = default;
    // A delivered letter (status Sent, dated with the delivery time).
    virtual bool AddToInBox(std::unique_ptr<TLetter>& letter) = 0;
    // A letter given back (status New) by a bundle that returns to the Out Box.
    virtual bool AddToOutBox(std::unique_ptr<TLetter>& letter) = 0;
    // A letter given back (status New) to the desktop: added to the desktop letters, their file
    // saved, and its editor opened.
    virtual bool AddToDesktop(std::unique_ptr<TLetter>& letter) = 0;
    // The bundle could not delete its record of the letter the last Add stored: take that letter
    // out again (its file as before the Add), so that it is only in the bundle. False when the
    // owner cannot (the letter is then in both places, never in none).
    virtual bool TakeBackLastAdd() { return false; }
    // The bundle's letters or their number changed: its caption is TMailBundle::Caption().
    virtual void BundleChanged(TMailBundle& bundle) = 0;
    // The last letter left the bundle: its window goes (and with it the file, RemoveFile).
    virtual void BundleEmptied(TMailBundle& bundle) = 0;
};

}  // namespace tarnel
