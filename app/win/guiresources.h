// The program's Qt resources (pictures, help pages) live in the static GUI library, whose
// resource initialiser a linker may drop; EnsureGuiResources registers them (once) before use.
#pragma once

namespace tarnel {
void EnsureGuiResources();
}
