// The letter text loader: a text file of any line-end style into the CR LF text of a letter.
//
// The style is whichever of bare LF, bare CR and CR LF is most frequent; every line end of that
// style becomes CR LF, control characters other than TAB, LF, VT, FF and CR become spaces, and a
// line longer than 255 characters is broken: CR LF is inserted after every 254 of its characters
// (no character is lost). A last line without a line end gets one.
//
// Letters are loaded one after another when a capture or an import files many, so the loader
// keeps its read buffer between calls (per thread) and scans with SSE2, and with AVX2 where the
// processor has it; the plain loop gives the same bytes.
#pragma once

#include <cstddef>
#include <string>

namespace tarnel {

enum class TextLoad { Loaded, Unreadable, TooLong };

// `limit` for the whole file, which then must fit in `maxText` characters.
inline constexpr size_t kNoTextLimit = static_cast<size_t>(-1);

// Loads the file at `path` into `text`. With a `limit`, at most that many characters are loaded
// (the rest is cut); without one, a text longer than `maxText` gives TooLong. `text` is left as it
// was unless the result is Loaded.
TextLoad LoadLetterText(const std::string& path, size_t limit, size_t maxText, std::string& text);

}  // namespace tarnel
