// libFerrow: the drag list window class "FerrowBox".
//
// A program asks for the class with _RegisterList(instance) before it creates its first drag
// list; the class then belongs to that instance alone (two programs, or two instances in one
// process, each register their own private class, and _UnregisterList removes only the caller's).
// Windows of the class are made with CreateListWindow("FerrowBox", instance, parent). A FerrowBox
// is a list box with one addition: when the left button goes down on a line and the mouse moves
// while the button is held, the list shows the "LETTER_DRAG" cursor and posts the drag-start
// notification (2021) to its parent; on release it posts the drop notification (2020) with the
// release point in the list's client coordinates, which may be negative or past the list when
// the button is let go outside it. Both carry the code 101. The library knows nothing of
// letters; the parent decides what a drop means.
//
// WEP(exitKind) is the library's exit routine: it frees the drag cursor unless the whole system
// is going down, and returns 1.
#pragma once

#include <QEvent>
#include <QPoint>
#include <cstdint>

#if defined(FERROW_BUILDING)
#define FERROW_EXPORT __attribute__((visibility("default")))
#else
#define FERROW_EXPORT
#endif

class QListWidget;
class QWidget;

extern "C" {
// Exit kinds handed to WEP.
#define FERROW_WEP_SYSTEM_EXIT 1
#define FERROW_WEP_FREE_DLL 0

// Returns 1.
FERROW_EXPORT int WEP(int exitKind);
// Registers "FerrowBox" for `instance`. Non-zero when the class is registered for it afterwards
// (a second call for the same instance is refused, as the class already exists: 0).
FERROW_EXPORT int _RegisterList(const void* instance);
// Removes the class of `instance`; non-zero when it was registered.
FERROW_EXPORT int _UnregisterList(const void* instance);
}

namespace ferrow {

// The class name, the notifications and their code.
inline constexpr const char* kClassName = "FerrowBox";
inline constexpr int kDropNotify = 2020;
inline constexpr int kDragStartNotify = 2021;
inline constexpr uint16_t kNotifyCode = 101;

// One posted notification. `Point()` is in the list's client (viewport) coordinates; `LParam()`
// packs it as the classic message does (x in the low word, y in the high word, both signed 16-bit).
class FERROW_EXPORT TListNotifyEvent : public QEvent {
  public:
    TListNotifyEvent(int message, uint16_t code, QPoint point, QListWidget* list);
    static QEvent::Type EventType();

    int Message() const { return message_; }
    uint16_t Code() const { return code_; }
    QPoint Point() const { return point_; }
    uint32_t LParam() const {
        return uint32_t(uint16_t(int16_t(point_.x()))) |
               (uint32_t(uint16_t(int16_t(point_.y()))) << 16);
    }
    QListWidget* List() const { return list_; }

  private:
    int message_;
    uint16_t code_;
    QPoint point_;
    QListWidget* list_;
};

// Creates a window of the class `className` registered for `instance`, as a child of `parent`.
// Null when no such class is registered for that instance.
FERROW_EXPORT QListWidget* CreateListWindow(const char* className, const void* instance,
                                            QWidget* parent);

}  // namespace ferrow
