// The letter bundle window: the letters a delivery call takes to one mail service
// (store/mailbundle.h), listed without a preview under the caption "Alpha: (2)".
//
// During a call the window shows the call's bundle, which the call manager owns: the frame opens
// the window when the bundle is made, passes the bundle's changes on (BundleChanged) and calls
// DetachBundle before the bundle is freed. A bundle window read back from the desktop file (the
// program ended during a call) makes its own bundle over the stored file and reads it when it is
// set up; it is then its bundle's owner: given-back letters go through the mail desk to the
// desktop letters (saved at once) or to the Out Box. The frame closes such a window at the end of
// its set-up, which gives every letter back as New and deletes the bundle's file. A bundle that
// could not give a letter back keeps that letter and its file and stays open, so nothing is lost;
// To Desktop takes the letters out one by one.
//
// Commands: Delete (202) only while a call works on the bundle, so that a letter is not
// delivered; To Desktop (203, also a double click) only while none does. The bundle's command
// list is empty; instead 202 and 203 are set one by one, grayed while no letter is selected.
// Closing the window gives the letters back; it stays open while the bundle still holds one, and
// while a call works on the bundle closing only minimises it.
//
// Desktop record, after the box window's: format byte 0x10; word return-to-desktop flag; short
// string service name. The discard flag is read again from the settings, the call flag starts
// clear and the restored flag is set.
#pragma once

#include <memory>
#include <string>

#include "store/bundleowner.h"
#include "store/win/letterbox.h"

class QMdiArea;

namespace tarnel {

class TMailBundle;

class TMailBundleWindow final : public TLetterBox, public IBundleOwner {
    Q_OBJECT
  public:
    // A window as the desktop file builds it.
    TMailBundleWindow();
    // The window of a call's bundle; `bundle` must stay until DetachBundle or the window's end.
    explicit TMailBundleWindow(TMailBundle& bundle);
    ~TMailBundleWindow() override;

    WindowKind Kind() const override { return WindowKind::Bundle; }
    std::string StreamableName() const override { return "TMailBundle"; }
    TCommandList CommandList() const override { return {}; }
    bool HandleCommand(int command) override;
    // The frame's close query: false while a call works on the bundle; otherwise every letter is
    // given back (the bundle's Close) and the answer is true, as what could not go stays in the
    // bundle's file.
    bool CanClose() override;
    void UpdateCaption() override;
    int AddLetter(std::unique_ptr<TLetter>& letter) override;
    // During a call the letter first leaves the call's list (the frame tells the call manager).
    bool RemoveAt(int index) override;

    // The bundle shown, or null once detached.
    TMailBundle* Bundle() const { return bundle_; }
    bool InCall() const;
    // The bundle's letters or their number changed (the frame passes this on during a call).
    void Changed();
    // The call manager is about to free the bundle: the window lets go of it and empties its list.
    void DetachBundle();
    // The window of that very bundle in `area`, or null.
    static TMailBundleWindow* Find(QMdiArea* area, const TMailBundle* bundle);

    // IBundleOwner, for a bundle read back from the desktop file.
    bool AddToInBox(std::unique_ptr<TLetter>& letter) override;
    bool AddToOutBox(std::unique_ptr<TLetter>& letter) override;
    bool AddToDesktop(std::unique_ptr<TLetter>& letter) override;
    bool TakeBackLastAdd() override;
    void BundleChanged(TMailBundle& bundle) override;
    void BundleEmptied(TMailBundle& bundle) override;

    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  protected:
    TLetterFile* OpenFile(const TFrameServices& services) override;
    void ToDesktop(bool doubleClick) override;
    void Activated(bool active) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void SendStates();

    TMailBundle* bundle_ = nullptr;
    std::unique_ptr<TMailBundle> own_;
    std::string serviceName_;
    bool returnToDesktop_ = false;
};

}  // namespace tarnel
