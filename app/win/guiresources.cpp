#include "app/win/guiresources.h"

#include <QtGlobal>

static void InitResources() {
    Q_INIT_RESOURCE(resources);
}

namespace tarnel {

void EnsureGuiResources() {
    static const bool done = (InitResources(), true);
    (void)done;
}

}  // namespace tarnel
