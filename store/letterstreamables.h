// Registers the letter classes with the object stream: "TLetter", "TSAddr", "TCollTSAddr",
// "TCollTLetter". Call once at start-up, before any file is read; calling again does nothing.
#pragma once

namespace tarnel {
void RegisterLetterStreamables();
}
