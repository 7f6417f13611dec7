// A delivery bundle: the letters a delivery call is taking to one mail service, in a letter file
// "bndl%d.dat" named by the service's id.
//
// Fill takes the call's letters: each is made Pending and appended to the bundle's file. During
// the call DeliveryResult records each attempt: a delivered letter becomes Sent (dated now) and
// goes to the In Box (or is dropped when the discard flag, the profile's DiscardLetters, is set);
// a failed one becomes Failed and then Pending again in this bundle, so that the call can retry
// it. Close gives back every letter still here: Pending and Failed ones become New (through
// Failed) and go to the desktop (return-to-desktop flag) or else to the Out Box. Letters move
// through an IBundleOwner, and a letter's record here is deleted only after its new home has
// stored it, so a crash at any step leaves the letter in at least one file (at worst in two).
//
// The bundle's file exists as long as the bundle holds letters; RemoveFile deletes it once the
// bundle is empty. A bundle restored after a crash (Restored) reads its file again with ReadAll.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/letterfile.h"

namespace tarnel {

class IBundleOwner;
class IClock;
class IMessageBox;
class TMailRefs;

class TMailBundle {
  public:
    static constexpr const char* kStreamableName = "TMailBundle";
    static constexpr const char* kTitle = "Letters";

    enum class Outcome {
        Delivered,  // Sent, now in the In Box
        Discarded,  // Sent and dropped (discard flag)
        Retry,      // Failed, Pending again in this bundle
        NotHere,    // the handle is not in this bundle
        Kept,       // the letter could not be stored elsewhere or rewritten; its record stays
    };

    // "bndl%d.dat" for the service id, in `dataDirectory`.
    static std::string PathFor(const std::string& dataDirectory, uint16_t serviceId);

    // `path`: the bundle's file (PathFor, or the path stored with a restored bundle). `refs`,
    // `box` (may be null) and `clock` must outlive the bundle.
    TMailBundle(std::string path, std::string serviceName, bool returnToDesktop, bool discard,
                const TMailRefs& refs, IMessageBox* box, const IClock& clock);

    void SetOwner(IBundleOwner* owner) { owner_ = owner; }

    // Takes the letters of `source` in order: each is made Pending and appended. A letter taken is
    // consumed (its pointer left null); one that could not be written is made New again and stays.
    // The null pointers are then erased from `source`. Returns the number taken.
    size_t Fill(std::vector<std::unique_ptr<TLetter>>& source);

    // Makes the letter Pending and appends it; the index, or -1 (the letter stays with the caller).
    int AddLetter(std::unique_ptr<TLetter>& letter);

    void StartCall() { inCall_ = true; }
    void EndCall() { inCall_ = false; }
    bool InCall() const { return inCall_; }
    bool Restored() const { return restored_; }
    void SetRestored(bool restored) { restored_ = restored; }
    bool ReturnsToDesktop() const { return returnToDesktop_; }
    bool Discards() const { return discard_; }
    void SetDiscard(bool discard) { discard_ = discard; }
    const std::string& ServiceName() const { return serviceName_; }

    TLetterFile& File() { return file_; }
    const TLetterFile& File() const { return file_; }
    size_t Count() const { return file_.Count(); }
    // "Alpha: (2)" (string 101 for one letter, 102 otherwise).
    std::string Caption() const;

    // Records one delivery attempt of the letter of `handle` (see Outcome).
    Outcome DeliveryResult(const TLetterHandle& handle, bool success);

    // Gives back every letter (see above). Returns the number of letters that could not be given
    // back and are still in the bundle.
    size_t Close();

    // To Desktop for the letter at `index` while no call works on the bundle: made New (through
    // Failed), handed to the desktop, removed here. False when the call flag is set or the desktop
    // did not take it.
    bool ToDesktop(size_t index);

    // Deletes the bundle's file when the bundle holds no letter. Returns whether it is gone.
    bool RemoveFile();

  private:
    void MakeNew(TLetter& letter);
    void Changed();

    TLetterFile file_;
    std::string serviceName_;
    bool returnToDesktop_;
    bool discard_;
    bool inCall_ = false;
    bool restored_ = false;
    const IClock& clock_;
    IBundleOwner* owner_ = nullptr;
};

}  // namespace tarnel
