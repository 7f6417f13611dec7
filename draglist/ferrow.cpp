#include "draglist/ferrow.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <map>
#include <memory>

#include "draglist/ferrowbox.h"

namespace ferrow {
namespace {

// The cursor's hot spot: the tip of the arrow drawn in LETTER_DRAG.png.
constexpr int kHotX = 1;
constexpr int kHotY = 1;

struct Library {
    std::unique_ptr<QCursor> dragCursor;
    // The instances that registered the class, each with its own copy.
    std::map<const void*, int> classes;
};

Library& Lib() {
    static Library lib;
    return lib;
}

// The cursor is a pixmap, which needs a running application: it is loaded by the first
// registration rather than when the library is mapped.
const QCursor& DragCursor() {
    Library& lib = Lib();
    if (!lib.dragCursor) {
        QPixmap picture(QStringLiteral(":/ferrow/LETTER_DRAG.png"));
        lib.dragCursor = picture.isNull() ? std::make_unique<QCursor>(Qt::DragMoveCursor)
                                          : std::make_unique<QCursor>(picture, kHotX, kHotY);
    }
    return *lib.dragCursor;
}

}  // namespace

TListNotifyEvent::TListNotifyEvent(int message, uint16_t code, QPoint point, QListWidget* list)
    : QEvent(EventType()), message_(message), code_(code), point_(point), list_(list) {}

QEvent::Type TListNotifyEvent::EventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QListWidget* CreateListWindow(const char* className, const void* instance, QWidget* parent) {
    if (!className || QByteArray(className) != kClassName) return nullptr;
    if (!Lib().classes.count(instance)) return nullptr;
    return new TFerrowBox(DragCursor(), parent);
}

}  // namespace ferrow

extern "C" {

int WEP(int exitKind) {
    if (exitKind != FERROW_WEP_SYSTEM_EXIT) ferrow::Lib().dragCursor.reset();
    return 1;
}

int _RegisterList(const void* instance) {
    auto& classes = ferrow::Lib().classes;
    if (!qApp || classes.count(instance)) return 0;
    ferrow::DragCursor();
    classes.emplace(instance, 1);
    return 1;
}

int _UnregisterList(const void* instance) {
    return ferrow::Lib().classes.erase(instance) ? 1 : 0;
}
}
