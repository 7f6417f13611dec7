// Soft line breaks in letter texts.
//
// An editor wraps long lines at the word-wrap column on the screen. When its text goes into the
// letter, every wrap point is written as the soft break CR CR LF, so the letter reads as it was
// seen; a hard line end stays CR LF. Reopening the editor takes the soft breaks out again and the
// lines rewrap to the column.
//
// Wrapping counts characters (UTF-8 sequences count once; a tab runs to the next multiple of 8)
// and breaks after the last space or tab that fits, blanks hanging past the column; a word longer
// than the column is cut at the column.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

inline constexpr std::string_view kSoftBreak = "\r\r\n";

// `text` (CR LF lines) with CR CR LF at every point where a line wraps at `column` (at least 1).
std::string AddSoftBreaks(std::string_view text, int column);

// `text` without soft breaks: a CR followed by a CR starts a 3-character soft break, and so does
// the byte 0x8D when CR LF follows it (a lone 0x8D is part of a UTF-8 character and is kept).
std::string RemoveSoftBreaks(std::string_view text);

// The text an editor starts with: soft breaks removed, a single space made empty, an absent text
// made "".
std::string EditorText(const std::optional<std::string>& text);

// The text an editor stores: at least CR LF at its end (when shorter than 2 characters or when
// neither of its last two characters is CR or LF); an empty text gives "\r\n".
std::string CommittedText(std::string text);

}  // namespace tarnel
