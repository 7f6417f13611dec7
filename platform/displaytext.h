// Stored texts (bytes) as UTF-8 for display.
//
// Letters, names and addresses are stored as the bytes that were typed or received. A text that
// is valid UTF-8 is shown as such; any other text is taken as Windows-1252, the code page the
// older files were written in (its five unassigned bytes are shown as U+FFFD).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel {

std::string StoredTextToUtf8(std::string_view text);

// The Windows-1252 byte of a Unicode character, or -1 when the code page has none.
int Cp1252FromCodePoint(uint32_t cp);

}  // namespace tarnel
