// What child windows ask of the main frame.
//
// The frame's private messages become calls on this interface: those the children send are
// answered at once, the drop is queued (it is posted, so the drag source has finished its own
// mouse handling before the move runs). A child finds the frame as the top-level window of its
// MDI area. The numbers stay as named constants because they are part of how windows talk to
// one another.
#pragma once

#include <QPoint>
#include <QPointer>

#include "app/commands.h"
#include "app/commandstates.h"
#include "app/win/frameservices.h"

class QWidget;

namespace tarnel {

class TGrayWindow;
class TInfoServ;
class TLetter;
class TLetterHandle;
class TPerson;

inline constexpr int FRM_COMMANDSTATE = 1913;
inline constexpr int FRM_GRABADDRESS = 2011;
inline constexpr int FRM_PRINTLETTER = 2012;
inline constexpr int FRM_EXPORTLETTER = 2013;
inline constexpr int FRM_SERVICEINUSE = 2014;
inline constexpr int FRM_ADDRESSBOOKCHANGED = 2015;
inline constexpr int FRM_POSTOFFICECHANGED = 2016;
inline constexpr int FRM_WINDOWFROMPOINT = 2017;
inline constexpr int FRM_COMMANDSTATES = 2018;
inline constexpr int FRM_DROP = 2019;
inline constexpr int FRM_QUERYKIND = 2022;
inline constexpr int FRM_CHILDACTIVE = 2023;

// What changed in the post office or the address book (FRM_POSTOFFICECHANGED and
// FRM_ADDRESSBOOKCHANGED carry it as their wParam).
enum class ChangeHow : int { Added = 1, Removed = 2, Changed = 3 };

// A drop request: the source window, the index of the dragged line in its list and the target
// (a child window, or the frame itself for the desktop).
struct TDropRecord {
    QPointer<QWidget> source;
    int index = -1;
    QPointer<QWidget> target;
};

class IFrameMessages {
  public:
    virtual ~IFrameMessages() = default;

    // FRM_CHILDACTIVE: `child` became the active MDI child.
    virtual void ChildActive(WindowKind kind, TGrayWindow* child) = 0;
    // FRM_COMMANDSTATES: the command list of the active child.
    virtual void CommandStates(TGrayWindow* sender, const TCommandList& list) = 0;
    // FRM_COMMANDSTATE: one command.
    virtual void CommandState(int command, bool gray) = 0;
    // FRM_WINDOWFROMPOINT: the drop target under a screen point: a child window, the frame for
    // the desktop background, or null outside the frame.
    // `sender`, when given, is passed over (a letter icon asks for what lies under itself).
    virtual QWidget* WindowFromPoint(QPoint global, QWidget* sender = nullptr) = 0;
    // FRM_DROP (posted).
    virtual void PostDrop(WindowKind sourceKind, const TDropRecord& record) = 0;
    // A child window is going away (unless the frame is closing).
    virtual void ChildDestroyed(TGrayWindow* child) = 0;
    // What the children work with.
    virtual const TFrameServices& Services() const = 0;
    // The desktop save that follows moves and folder changes.
    virtual void SaveDesktop() = 0;
    // FRM_SERVICEINUSE (2, service): true when an address-book entry, a letter of a box or a
    // desktop letter uses the service (the message answers 0 then).
    virtual bool ServiceInUse(const TInfoServ* service) = 0;
    // FRM_POSTOFFICECHANGED: to every letter window, then to the address book. Sent before a
    // removed service is destroyed.
    virtual void PostOfficeChanged(ChangeHow how, const TInfoServ* service) = 0;
    // FRM_ADDRESSBOOKCHANGED: to every letter window and box; then the desktop letters are saved.
    // Sent before a removed entry is destroyed.
    virtual void AddressBookChanged(ChangeHow how, const TPerson* person) = 0;
    // FRM_GRABADDRESS: a new address-book entry from the letter's sender.
    virtual void GrabAddress(const TLetter& letter) = 0;
    // FRM_PRINTLETTER: print the letter (header block and text) on the kept printer.
    virtual void PrintLetter(const TLetter& letter) = 0;
    // FRM_EXPORTLETTER: write the letter (header block and text) to a text file the user picks.
    virtual void ExportLetter(const TLetter& letter) = 0;
    // Opens the window of a desktop letter (minimised when `iconic`); a letter that has one
    // already keeps it.
    virtual void OpenLetter(TLetter& letter, bool iconic) = 0;
    // A letter of the running call's bundle is about to be deleted: the call lets go of it first.
    virtual void LetterLeavingCall(const TLetterHandle& handle) {}
    // True while the frame sets itself up, and once it has begun to close: editors then commit
    // nothing when they lose the focus.
    virtual bool Starting() const = 0;
    virtual bool Closing() const = 0;
    // True while Arrange Icons moves the icons: a letter icon moved then is not dropped anywhere.
    virtual bool Arranging() const = 0;
};

// FRM_QUERYKIND sent to any window: a gray window's kind, Desktop for the frame, None otherwise.
WindowKind QueryKind(const QWidget* window);

}  // namespace tarnel
