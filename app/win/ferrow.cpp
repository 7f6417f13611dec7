/*
 * Owns one list window and keeps program-wide state beside it: whether the window class is
 * registered, and how many objects have been counted.
 */
#include "app/win/ferrow.h"

#include <QFontDatabase>
#include <QListWidget>

#include "draglist/ferrow.h"

namespace tarnel {
namespace {

int g_count = 0;
bool g_registered = false;
// Only its address is used, as a unique mark for this program.
const char g_instanceTag = 0;

}  // namespace

const void* TFerrow::ProgramInstance() {
    return &g_instanceTag;
}
int TFerrow::Count() {
    return g_count;
}

TFerrow::TFerrow(QWidget* parent, int id) : id_(id) {
    Create(parent);
}

TFerrow::~TFerrow() {
    if (counted_) --g_count;
    // If the parent has already deleted the list, the QPointer is null and this does nothing.
    delete list_.data();
}

void TFerrow::Create(QWidget* parent) {
    if (list_) return;
    // A failed registration leaves the flag false, so the next Create tries again.
    if (!g_registered) g_registered = _RegisterList(ProgramInstance()) != 0;
    if (!counted_) {
        counted_ = true;
        ++g_count;
    }
    list_ = ferrow::CreateListWindow(ferrow::kClassName, ProgramInstance(), parent);
    if (list_) list_->setObjectName(QStringLiteral("id%1").arg(id_));
}

void TFerrow::Write(TPStreamOut& os) const {
    os.WriteWord(uint16_t(id_));
}

void TFerrow::Read(TPStreamIn& is) {
    id_ = is.ReadWord();
}

}  // namespace tarnel
