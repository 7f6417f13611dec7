/*
 * Moves letters between the bundle's file and the owner's boxes by copy, store, then delete.
 * CopyAt yields a letter whose status can be changed freely, because the record in file_ stays as
 * it was until Remove. When Remove fails after the owner has stored the copy, TakeBackLastAdd
 * undoes that store, so no other add may come between the two. Where nothing takes the copy, the
 * record simply stays for a later attempt.
 */
#include "store/mailbundle.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/stringids.h"
#include "platform/strings.h"
#include "store/bundleowner.h"

namespace tarnel {

std::string TMailBundle::PathFor(const std::string& dataDirectory, uint16_t serviceId) {
    return TLetterFile::PathIn(dataDirectory, "bndl" + std::to_string(serviceId) + ".dat");
}

TMailBundle::TMailBundle(std::string path, std::string serviceName, bool returnToDesktop,
                         bool discard, const TMailRefs& refs, IMessageBox* box, const IClock& clock)
    : file_(kTitle, std::move(path), refs, box),
      serviceName_(std::move(serviceName)),
      returnToDesktop_(returnToDesktop),
      discard_(discard),
      clock_(clock) {}

std::string TMailBundle::Caption() const {
    long n = static_cast<long>(Count());
    return FormatString(
        LoadString(n == 1 ? StringId::BundleCaptionOne : StringId::BundleCaptionOther),
        {FormatArg(serviceName_), FormatArg(n)});
}

void TMailBundle::MakeNew(TLetter& letter) {
    if (letter.Status() == LetterStatus::Pending) letter.ChangeStatus(LetterStatus::Failed, clock_);
    letter.ChangeStatus(LetterStatus::New, clock_);
}

// Called after a removal, so Count already lacks the removed letter and taking the last one out
// reports BundleEmptied. Both callers make it their final step and touch no member afterwards.
void TMailBundle::Changed() {
    if (!owner_) return;
    if (Count() == 0)
        owner_->BundleEmptied(*this);
    else
        owner_->BundleChanged(*this);
}

int TMailBundle::AddLetter(std::unique_ptr<TLetter>& letter) {
    if (!letter) return -1;
    letter->ChangeStatus(LetterStatus::Pending, clock_);
    return file_.Add(letter);
}

size_t TMailBundle::Fill(std::vector<std::unique_ptr<TLetter>>& source) {
    size_t taken = 0;
    for (auto& letter : source) {
        if (!letter) continue;
        if (AddLetter(letter) >= 0) {
            ++taken;
        } else {
            MakeNew(*letter);
        }
    }
    // AddLetter nulls the pointers it took, so this leaves the refused letters in their old order.
    // Entries that were null on arrival go too, though they are not counted.
    source.erase(std::remove(source.begin(), source.end(), nullptr), source.end());
    return taken;
}

TMailBundle::Outcome TMailBundle::DeliveryResult(const TLetterHandle& handle, bool success) {
    int index = file_.IndexOf(&handle);
    if (index < 0) return Outcome::NotHere;
    std::unique_ptr<TLetter> letter = file_.CopyAt(static_cast<size_t>(index));
    if (!letter) return Outcome::Kept;

    Outcome outcome;
    const TLetterHandle* again = nullptr;
    if (success) {
        letter->ChangeStatus(LetterStatus::Sent, clock_);
        if (discard_) {
            outcome = Outcome::Discarded;
        } else {
            // Only the copy has become Sent here; if the In Box refuses it, the record still
            // carries its old status.
            if (!owner_ || !owner_->AddToInBox(letter)) return Outcome::Kept;
            outcome = Outcome::Delivered;
        }
    } else {
        letter->ChangeStatus(LetterStatus::Failed, clock_);
        int at = AddLetter(letter);
        if (at < 0) return Outcome::Kept;
        again = &file_.HandleAt(static_cast<size_t>(at));
        outcome = Outcome::Retry;
        // The new record went in first; the handle may have moved in the list.
        index = file_.IndexOf(&handle);
    }
    if (!file_.Remove(static_cast<size_t>(index))) {
        // The old record stays, so the letter's new copy goes again: never in two places.
        if (again) {
            file_.Remove(static_cast<size_t>(file_.IndexOf(again)));
        } else if (outcome == Outcome::Delivered) {
            owner_->TakeBackLastAdd();
        }
        // A Discarded letter needs no undoing, since no second copy of it was made.
        return Outcome::Kept;
    }
    Changed();
    return outcome;
}

size_t TMailBundle::Close() {
    inCall_ = false;
    size_t kept = 0;
    // Runs from the last index down, so that removing a record does not shift those still to be
    // visited: with three letters it visits 2, 1, 0. The owner therefore receives the letters last
    // first.
    for (size_t i = file_.Count(); i-- > 0;) {
        std::unique_ptr<TLetter> letter = file_.CopyAt(i);
        if (!letter) {
            ++kept;
            continue;
        }
        LetterStatus s = letter->Status();
        if (s == LetterStatus::Pending || s == LetterStatus::Failed) MakeNew(*letter);
        bool stored = owner_ && (returnToDesktop_ ? owner_->AddToDesktop(letter)
                                                  : owner_->AddToOutBox(letter));
        if (stored && file_.Remove(i)) continue;
        // The new home has the letter but the old record could not go, so the new copy is
        // withdrawn and the letter counts as kept.
        if (stored) owner_->TakeBackLastAdd();
        ++kept;
    }
    if (owner_) owner_->BundleChanged(*this);
    return kept;
}

bool TMailBundle::ToDesktop(size_t index) {
    if (inCall_ || index >= file_.Count() || !owner_) return false;
    std::unique_ptr<TLetter> letter = file_.CopyAt(index);
    if (!letter) return false;
    MakeNew(*letter);
    if (!owner_->AddToDesktop(letter)) return false;
    if (!file_.Remove(index)) {
        owner_->TakeBackLastAdd();
        return false;
    }
    Changed();
    return true;
}

bool TMailBundle::RemoveFile() {
    if (Count() > 0) return false;
    // A file that is already missing counts as gone, so a repeated call still returns true.
    return ::unlink(file_.Path().c_str()) == 0 || errno == ENOENT;
}

}  // namespace tarnel
