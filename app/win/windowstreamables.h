// Registers the window classes that the desktop file holds with the object stream. Start-up and
// tests call it once before reading a desktop.
#pragma once

namespace tarnel {
void RegisterWindowStreamables();
}
